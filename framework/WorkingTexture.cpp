/*
 * Computes reduced working sizes and keeps a texture across frames while its size still matches.
 */
#include "framework/WorkingTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaran {

TextureDesc working_desc(const TextureDesc& source, float basic_size) {
  // Example: basic_size 540 on a 3840x2160 source gives scale 0.25, so 960x540; 4000 gives 1.85,
  // clamped to 1.
  float scale = std::isfinite(basic_size) && basic_size > 0.0f ? basic_size / static_cast<float>(source.height) : 1.0f;
  if (std::isnan(scale)) scale = 1.0f;
  scale = std::min(scale, 1.0f);
  TextureDesc desc = source;
  desc.width = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<float>(source.width) * scale));
  desc.height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<float>(source.height) * scale));
  desc.depth = 1;
  desc.type = TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  return desc;
}

void reuse_or_make(void* command_queue, std::shared_ptr<TextureHolder>& texture, const TextureDesc& desc) {
  // Only width and height are compared; a format change alone keeps the old texture.
  if (texture && texture->get_width() == desc.width && texture->get_height() == desc.height) return;
  texture = TextureHolder::Make(command_queue, desc);
}

}  // namespace tessaran
