/*
 * Runs one of four filter kernels, chosen by mode. When the source and destination are the same
 * texture, the result is rendered into a fresh texture with the destination's description and then
 * copied back with PassKernel.
 */
#include "gpu/ResampleKernel.h"

#include <array>

#include "gpu/PassKernel.h"

namespace tessaran {

const std::string& ResampleKernel::kernel_name(int mode) {
  static const std::array<std::string, 4> kNames = {"kernel_bilinear", "kernel_bicubic", "kernel_smooth_bicubic",
                                                    "kernel_box_average"};
  // For example, mode 7 or -1 picks index 0, "kernel_bilinear".
  return kNames[(mode >= 0 && mode < 4) ? mode : 0];
}

ResampleKernel::ResampleKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, int mode, bool wait_until_completed,
                               const std::string& library_path)
    : Kernel(command_queue, kernel_name(mode), std::move(source), std::move(destination), wait_until_completed,
             library_path) {}

ResampleKernel::~ResampleKernel() = default;

void ResampleKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!source || !destination || source != destination) {
    Kernel::process();
    return;
  }
  auto copy = TextureHolder::Make(get_command_queue(), destination->get_desc(), nullptr);
  Kernel::set_destination(copy);
  Kernel::process();
  // The caller's destination is restored before the copy, so later runs target it again. Because
  // the two textures share one description, PassKernel copies image to image.
  Kernel::set_destination(destination);
  PassKernel(get_command_queue(), copy, destination, is_wait_completed(), get_library_path()).process();
}

}  // namespace tessaran
