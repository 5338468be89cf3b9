/*
 * Runs kernel_film_saturation as a strip kernel, binding values from a copy of the State taken at
 * construction or by update().
 */
#include "framework/FilmSaturation.h"

namespace tessaran {

FilmSaturationKernel::FilmSaturationKernel(void* command_queue, const State& state,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                           const std::string& library_path)
    : StripKernel(command_queue, "kernel_film_saturation", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

void FilmSaturationKernel::bind_arguments(CommandEncoder& encoder) {
  // Argument 2 is the blend base level, fixed at 0; argument 3 is the print saturation mapped from
  // the state copy held when binding.
  encoder.bind_value(kLevel, 2);
  encoder.bind_value(saturation_of(state_), 3);
}

}  // namespace tessaran
