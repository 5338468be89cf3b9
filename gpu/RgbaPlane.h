#pragma once
// A texture copied into a flat plane of RGBA quadruples (gpu/kernels/rgba_plane.cl), for kernels
// that read each source texel several times: half floats for a half-float texture (exact), floats
// otherwise.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

struct RgbaPlane {
  std::shared_ptr<MemoryHolder> memory;
  int2 size{0, 0};
  std::int32_t half_plane = 0;

  // Binds the plane, its size and its kind at index, index + 1 and index + 2 (the order the
  // kernels take them).
  void bind(CommandEncoder& encoder, std::uint32_t index) const;

  // Where a plane's buffer comes from (a pool that keeps it for the next frame); none makes a
  // new one.
  using BufferLender = std::function<std::shared_ptr<MemoryHolder>(void* queue, std::size_t length)>;

  // The texels of texture, copied on its queue; in floats whatever the texture's format where
  // as_floats says so (a kernel that reads the plane texel by texel then loads without converting).
  static RgbaPlane Of(void* command_queue, const std::shared_ptr<TextureHolder>& texture, bool wait_until_completed,
                      const std::string& library_path, const BufferLender& lend = {}, bool as_floats = false);
};

}  // namespace tessaran
