/*
 * Marks clipped shadows and highlights by handing two luminance thresholds to the clipping-colours
 * kernel. The thresholds live in options_ and are bound on every pass, so set_options takes effect
 * at the next process.
 */
#include "framework/ClippingColors.h"

namespace tessaran {

ClippingColorsKernel::ClippingColorsKernel(void* command_queue, const Options& options,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination,
                                           bool wait_until_completed,
                                           const std::string& library_path)
    : Kernel(command_queue, "kernel_clipping_colors", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      options_(options) {}

// Delegates with default Options, which gives thresholds of 0 and 1.
ClippingColorsKernel::ClippingColorsKernel(void* command_queue,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination,
                                           bool wait_until_completed,
                                           const std::string& library_path)
    : ClippingColorsKernel(command_queue, Options{}, std::move(source), std::move(destination),
                           wait_until_completed, library_path) {}

ClippingColorsKernel::~ClippingColorsKernel() = default;

void ClippingColorsKernel::bind_arguments(CommandEncoder& encoder) {
  // Slots 2 and 3 carry low and high, in that order, after the kernel's texture slots.
  encoder.bind_value(options_.low, 2);
  encoder.bind_value(options_.high, 3);
}

}  // namespace tessaran
