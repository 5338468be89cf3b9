#include "gpu/RgbaPlane.h"

#include "gpu/Command.h"

namespace tessaran {

namespace {
constexpr std::uint64_t kStrip = 16;  // RGBA_PLANE_STRIP
}

void RgbaPlane::bind(CommandEncoder& encoder, std::uint32_t index) const {
  encoder.bind_memory(memory, index);
  encoder.bind_value(size, index + 1);
  encoder.bind_value(half_plane, index + 2);
}

RgbaPlane RgbaPlane::Of(void* command_queue, const std::shared_ptr<TextureHolder>& texture,
                        bool wait_until_completed, const std::string& library_path, const BufferLender& lend,
                        bool as_floats) {
  RgbaPlane plane;
  const std::uint64_t w = texture->get_width(), h = texture->get_height();
  plane.size = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
  plane.half_plane = texture->get_pixel_format() == TextureDesc::rgba16float && !as_floats ? 1 : 0;
  const std::size_t texel = plane.half_plane ? 4 * sizeof(std::uint16_t) : 4 * sizeof(float);
  const std::size_t length = w * h * texel;
  plane.memory = lend ? lend(command_queue, length) : MemoryHolder::Make(command_queue, nullptr, length, 8);
  StripFunction(command_queue, "kernel_rgba_plane", wait_until_completed, library_path)
      .execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(texture, 0);
        encoder.bind_memory(plane.memory, 1);
        encoder.bind_value(plane.half_plane, 2);
        return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
      });
  return plane;
}

}  // namespace tessaran
