/*
 * Runs the kernel_blend GPU kernel: overlay, mask, opacity, mode and interpolation are kept here,
 * process checks the textures before Kernel::process dispatches, and bind_arguments adds the
 * blend's own arguments. The constructor and set_mask both swap a null mask for a fresh white one
 * before storing it.
 */
#include "gpu/BlendKernel.h"

#include "common/Log.h"

namespace tessaran {

namespace {
// A single rgba32float texel holding 1.0 in every channel, uploaded at creation on the given
// queue.
std::shared_ptr<TextureHolder> white_mask(void* queue) {
  TextureDesc desc;
  desc.width = 1;
  desc.height = 1;
  desc.pixel_format = TextureDesc::rgba32float;
  desc.type = TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kReadWrite;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  return TextureHolder::Make(queue, desc, white);
}
}  // namespace

BlendKernel::BlendKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
                         std::shared_ptr<TextureHolder> mask, float opacity, int mode, int interpolation,
                         bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_blend", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      overlay_(std::move(overlay)),
      mask_(mask ? std::move(mask) : white_mask(command_queue)),
      opacity_(opacity),
      mode_(mode),
      interpolation_(interpolation) {}

BlendKernel::~BlendKernel() = default;

void BlendKernel::set_mask(const std::shared_ptr<TextureHolder>& mask) {
  mask_ = mask ? mask : white_mask(get_command_queue());
}

// A missing overlay is logged as an error, while a missing source or destination returns without
// any message; either way nothing is dispatched.
void BlendKernel::process() {
  if (!overlay_) {
    log_error(true, "BlendKernel::process: no overlay texture, nothing blended");
    return;
  }
  if (!get_source() || !get_destination()) return;
  Kernel::process();
}

// Fills slots 2 to 7, so this order must match the kernel's parameters; mode and interpolation are
// passed as fixed 32-bit integers.
void BlendKernel::bind_arguments(CommandEncoder& encoder) {
  if (!overlay_) return;
  encoder.bind_texture(overlay_, 2);
  encoder.bind_value(std::uint32_t{1}, 3);
  encoder.bind_value(opacity_, 4);
  encoder.bind_value(static_cast<std::int32_t>(mode_), 5);
  encoder.bind_value(static_cast<std::int32_t>(interpolation_), 6);
  encoder.bind_texture(mask_, 7);
}

}  // namespace tessaran
