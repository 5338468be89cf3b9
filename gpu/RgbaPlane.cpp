/*
 * Unpacks a texture into a linear buffer of RGBA texels, stored as half floats or as floats. A
 * device image-to-buffer copy is used where the layouts match; otherwise kernel_rgba_plane runs in
 * 16-texel strips. bind() then passes the buffer, the size and the half flag as three consecutive
 * kernel arguments.
 */
#include "gpu/RgbaPlane.h"

#include <CL/cl.h>

#include <stdexcept>
#include <string>

#include "gpu/Command.h"

namespace tessaran {

namespace {
constexpr std::uint64_t kStrip = 16;  // RGBA_PLANE_STRIP
}

// Occupies arguments index, index + 1 and index + 2; the next free index is index + 3.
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
  // Half floats are used only for an rgba16float source when as_floats is false; every other
  // format is stored as 32-bit floats.
  plane.half_plane = texture->get_pixel_format() == TextureDesc::rgba16float && !as_floats ? 1 : 0;
  const std::size_t texel = plane.half_plane ? 4 * sizeof(std::uint16_t) : 4 * sizeof(float);
  // For example, 1920 x 1080 in half floats gives 1920 * 1080 * 8 = 16,588,800 bytes.
  const std::size_t length = w * h * texel;
  // A lender, when given, supplies the buffer; otherwise a new MemoryHolder of that length is
  // made.
  plane.memory = lend ? lend(command_queue, length) : MemoryHolder::Make(command_queue, nullptr, length, 8);
  // Where the plane holds what the image holds, texel for texel in the same layout, the device
  // copies the rows (a plain memory copy on a CPU device); the kernel would read every texel
  // through an out-of-line image call with a format dispatch.
  const bool same_layout = texture->get_channels() == 4 && texture->get_depth() <= 1 &&
                           (plane.half_plane ? texture->get_pixel_format() == TextureDesc::rgba16float
                                             : texture->get_pixel_format() == TextureDesc::rgba32float);
  if (same_layout) {
    auto* queue = static_cast<cl_command_queue>(command_queue);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {w, h, 1};
    cl_int status =
        clEnqueueCopyImageToBuffer(queue, static_cast<cl_mem>(texture->get_memory()),
                                   static_cast<cl_mem>(plane.memory->get_memory()), origin, region, 0, 0, nullptr,
                                   nullptr);
    // Waits only when asked; otherwise the copy stays queued and later work on the same queue
    // follows it.
    if (status == CL_SUCCESS && wait_until_completed) status = clFinish(queue);
    if (status != CL_SUCCESS)
      throw std::runtime_error("RgbaPlane: the image could not be copied into its plane, error code: " +
                               std::to_string(status));
    return plane;
  }
  StripFunction(command_queue, "kernel_rgba_plane", wait_until_completed, library_path)
      .execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(texture, 0);
        encoder.bind_memory(plane.memory, 1);
        encoder.bind_value(plane.half_plane, 2);
        // One work item per 16-texel strip of each row: a width of 1920 gives 120 strips, and 1921
        // gives 121.
        return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
      });
  return plane;
}

}  // namespace tessaran
