/*
 * Binds the film-expand levels for the strip kernel kernel_film_expand: the kernel keeps a copy of
 * the State, replaced by update, and bind_arguments turns it through levels_of into four values at
 * argument slots 2 to 5.
 */
#include "framework/FilmExpand.h"

namespace tessaran {

FilmExpandKernel::FilmExpandKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                   const std::string& library_path)
    : StripKernel(command_queue, "kernel_film_expand", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

FilmExpandKernel::Levels FilmExpandKernel::levels_of(const State& state) {
  const auto& expand = state.expand;
  // Blacks 25 and whites 90 bind 0.25 and 0.9; impact passes as it is and the mode goes as its
  // integer.
  return Levels{expand.blacks.value / 100.0f, expand.whites.value / 100.0f, expand.value.impact,
                static_cast<std::int32_t>(expand.value.mode)};
}

void FilmExpandKernel::bind_arguments(CommandEncoder& encoder) {
  const Levels levels = levels_of(state_);
  encoder.bind_value(levels.black_point, 2);
  encoder.bind_value(levels.white_point, 3);
  encoder.bind_value(levels.impact, 4);
  encoder.bind_value(levels.mode, 5);
}

}  // namespace tessaran
