/*
 * Applies film and print-film profiles taken from the film profile cache. FilmBaseProfileKernel
 * stores the record and the stream space and fetches the profile on each update. At process it
 * either runs the profile kernel with its tables or, when any required table or texture is
 * missing, copies source to destination through PassKernel. FilmProfileKernel and
 * FilmPrintProfileKernel differ only in the record they hand to the base. FilmNormalizeKernel is a
 * separate strip stage with one direction flag.
 */
#include "framework/FilmProfileKernel.h"

#include <cmath>

#include "gpu/PassKernel.h"
#include "framework/catalogue/film/FilmProfileCache.h"

namespace tessaran {

namespace {

states::FilmProfile print_media_of(const State& state) {
  // A copy, so the caller's state keeps its compression flag. Only the print-film stage sees it
  // turned off.
  states::FilmProfile media = state.print_options.print_media;
  media.compression_enabled = false;
  return media;
}

}  // namespace

FilmBaseProfileKernel::FilmBaseProfileKernel(void* command_queue, const states::FilmProfile& record,
                                             const states::StreamSpace& space, int table_mode,
                                             std::shared_ptr<TextureHolder> source,
                                             std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                             const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_film_profile", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      table_mode_(table_mode) {
  // The initializer has already set table_mode_. update also stores the record and space and
  // fetches the profile, so the constructor and later updates share one path.
  update(record, space, table_mode);
}

FilmBaseProfileKernel::~FilmBaseProfileKernel() = default;

void FilmBaseProfileKernel::update(const states::FilmProfile& record, const states::StreamSpace& space,
                                   int table_mode) {
  record_ = record;
  space_ = space;
  table_mode_ = table_mode;
  // Every update asks the cache again, even when the record is unchanged. The result may be empty,
  // which has_tables reports.
  profile_ = film_profile_cache_instance().get(get_command_queue(), record_.profile.lut_file_path(),
                                               record_.profile.cache_dir_path, space_, table_mode_);
}

bool FilmBaseProfileKernel::has_tables() const {
  if (!profile_) return false;
  // Each of the kRequiredTables must have a texture; a single missing one turns the whole stage
  // into a copy.
  for (std::size_t i = 0; i < FilmProfile::kRequiredTables; ++i) {
    const auto& table = profile_->get_clut(i);
    if (!table || !table->get_texture()) return false;
  }
  return true;
}

void FilmBaseProfileKernel::process() {
  if (has_tables()) {
    Kernel::process();
    return;
  }
  // A temporary PassKernel over the same textures still fills the destination, so later stages
  // read the unchanged frame.
  PassKernel(get_command_queue(), get_source(), get_destination(), is_wait_completed(), get_library_path()).process();
}

void FilmBaseProfileKernel::bind_arguments(CommandEncoder& encoder) {
  if (profile_) {
    // The tables take consecutive slots from 2, and the scalars start at 5, after three tables.
    for (std::uint32_t i = 0; i < FilmProfile::kRequiredTables; ++i)
      encoder.bind_texture(profile_->get_clut(i)->get_texture(), 2 + i);
  }
  const float iso = record_.iso_index;
  encoder.bind_value(record_.opacity.mapped(), 5);
  encoder.bind_value(iso, 6);
  // A Gaussian of the push/pull index: 1 at 0 (the normal table alone), 0.6065 at +-0.5.
  encoder.bind_value(std::exp(-0.5f * (2.0f * iso) * (2.0f * iso)), 7);
  encoder.bind_value(record_.compression_enabled ? 1u : 0u, 8);
  encoder.bind_value(record_.compression_impact.mapped(), 9);
  encoder.bind_value(record_.compensate_paper ? 1u : 0u, 10);
}

FilmProfileKernel::FilmProfileKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                     const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, state.film, state.input.space, kTableMode, std::move(source),
                            std::move(destination), wait_until_completed, library_path) {}

void FilmProfileKernel::update(const State& state) {
  // The film record, read with the input stream space.
  FilmBaseProfileKernel::update(state.film, state.input.space, kTableMode);
}

FilmPrintProfileKernel::FilmPrintProfileKernel(void* command_queue, const State& state,
                                               std::shared_ptr<TextureHolder> source,
                                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                               const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, print_media_of(state), state.input.space, kTableMode, std::move(source),
                            std::move(destination), wait_until_completed, library_path) {}

void FilmPrintProfileKernel::update(const State& state) {
  FilmBaseProfileKernel::update(print_media_of(state), state.input.space, kTableMode);
}

FilmNormalizeKernel::FilmNormalizeKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, bool direction,
                                         bool wait_until_completed, const std::string& library_path)
    : StripKernel(command_queue, "kernel_tessaran_clut_normalize", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      direction_(direction) {}

// The direction goes to slot 2 as 0 or 1.
void FilmNormalizeKernel::bind_arguments(CommandEncoder& encoder) { encoder.bind_value(direction_ ? 1u : 0u, 2); }

}  // namespace tessaran
