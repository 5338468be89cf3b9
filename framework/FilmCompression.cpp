/*
 * Sets the arguments of the film-compression strip kernel from a copy of the state's
 * film-compression record; the StripKernel base runs the kernel, and every run binds the record as
 * last copied by the constructor or by update().
 */
#include "framework/FilmCompression.h"

namespace tessaran {

namespace {
const std::string& kernel_name() {
  // Allocated once and never freed, so the returned reference stays valid for the rest of the
  // program.
  static const std::string* name = new std::string("kernel_tessaran_film_compression");
  return *name;
}
}  // namespace

FilmCompression::FilmCompression(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : StripKernel(command_queue, kernel_name(), std::move(source), std::move(destination), wait_until_completed,
             library_path),
      record_(state.film_compression) {}

void FilmCompression::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(record_.impact.mapped(), 2);
  encoder.bind_value(record_.range.mapped(), 3);
  // The white point goes in as a fraction of its setting, for example 85 binds 0.85.
  encoder.bind_value(record_.white_point.value / 100.0f, 4);
  encoder.bind_value(record_.color_density.mapped(), 5);
}

}  // namespace tessaran
