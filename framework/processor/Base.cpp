#include "framework/processor/Base.h"

#include "framework/FilmGrain.h"
#include "framework/ScanGrain.h"
#include "framework/WhiteBalance.h"

namespace tessaran::processor {

Base::Base(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
  name = "Base Filter";

  // Run order; one line per stage. Stages of sections that are not built yet have their place
  // here and are left out, as if their section were unavailable.
  //  1 stream_in (input colour transform): input.available or input.camera.available
  //  2 source_boost, 3 camera_profile, 4 ca_reduction: camera and source stages
  if (state.input.available) white_balance = add_stage<WBKernel>(state, true, true);  // 5
  //  6 film_compression
  //  7 halation_bloom_mixer, 8 halation, 9 bloom
  // 10 vignette
  // 11 overscan (registers the mask listeners of film_damage, the glow stages, film_grain and
  //    color_head)
  if (state.grain_options.available)  // 12
    film_grain = add_stage<FilmGrainKernel>(state, state.grain_options.type == 0, false);
  if (state.grain_options.available)  // 13
    scan_grain = add_stage<ScanGrainKernel>(state, state.grain_options.type == 1, false);
  // 14 film_print
  // 15 film_normalize, 16 film_profile, 17 print_profile, 18 cineon_print_transform
  // 19 film_expand
  // 20 color_head
  // 21 film_damage
  // 22 film_saturation
  // 23 stream_out (output colour transform), made together with stream_in
}

Base::~Base() = default;

bool Base::any_effect_active(const State& state) {
  if (state.input.ca_reduction.enabled || state.expand.enabled || state.print_options.enabled ||
      state.print_options.color_head.enabled || state.film.enabled || state.grain_options.enabled ||
      state.bloom_options.enabled || state.halation_options.enabled || state.vignette_options.enabled ||
      state.film_breath.enabled)
    return true;
  return state.input.space.id != state.input.default_space.id;
}

void Base::update(const State& state) {
  // Same order as the stages are handed their State; a stage that was not made is skipped.
  // stream_in: switch = input.space_active && any_effect_active(state)
  // film_compression, source_boost, camera_profile, ca_reduction
  if (white_balance) {
    white_balance->update(state);
    set_enabled(white_balance, state.input.enabled);
  }
  // halation_bloom_mixer, halation, bloom, vignette, film_print, film_saturation
  if (film_grain) {
    if (!state.overscan.enabled) film_grain->set_extra_texture(external_mask);
    film_grain->update(state);
    set_enabled(film_grain, state.grain_options.enabled && state.grain_options.type == 0);
  }
  if (scan_grain) {
    scan_grain->update(state);
    set_enabled(scan_grain, state.grain_options.enabled && state.grain_options.type == 1);
  }
  // film_normalize, film_profile, print_profile, cineon_print_transform, color_head, overscan,
  // film_damage, film_expand
  // stream_out: switch = output.space_active && any_effect_active(state)
}

}  // namespace tessaran::processor
