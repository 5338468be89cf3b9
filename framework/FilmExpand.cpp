#include "framework/FilmExpand.h"

namespace tessaran {

FilmExpandKernel::FilmExpandKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                   const std::string& library_path)
    : StripKernel(command_queue, "kernel_film_expand", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

void FilmExpandKernel::bind_arguments(CommandEncoder& encoder) {
  const auto& expand = state_.expand;
  encoder.bind_value(expand.blacks.value / 100.0f, 2);
  encoder.bind_value(expand.whites.value / 100.0f, 3);
  encoder.bind_value(expand.value.impact, 4);
  encoder.bind_value(static_cast<std::int32_t>(expand.value.mode), 5);
}

}  // namespace tessaran
