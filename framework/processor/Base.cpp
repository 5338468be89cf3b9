#include "framework/processor/Base.h"

#include "framework/CAReduction.h"
#include "framework/FilmGrain.h"
#include "framework/Overscan.h"
#include "framework/ScanGrain.h"
#include "framework/SourceBoost.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "framework/WhiteBalance.h"

namespace tessaran::processor {

Base::Base(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
  name = "Base Filter";

  // Run order; one line per stage. Stages of sections that are not built yet have their place
  // here and are left out, as if their section were unavailable.
  if (state.input.camera.available || state.input.available) {  // 1 (stream_out made with it)
    stream_in = make_stream_transform(state.input.space, 1);
    stream_out = make_stream_transform(state.input.space, 0);
    add(stream_in, state.input.space_active, true);
  }
  if (state.input.available) {  // 2: made with the input section, run only with a camera section
    source_boost = std::make_shared<SourceBoost>(command_queue, state, nullptr, nullptr, wait_until_completed,
                                                 library_path);
    if (state.input.camera.available) add(source_boost, true, true);
  }
  //  3 camera_profile
  if (state.input.available && state.input.ca_reduction.available)  // 4
    ca_reduction = add_stage<CAReductionKernel>(state, true, false);
  if (state.input.available) white_balance = add_stage<WBKernel>(state, true, true);  // 5
  //  6 film_compression
  // The overscan is made before the glow stages (it runs after them, at 11) so that each
  // mask-aware stage registers its listener as it is made: film_damage, the glow stage,
  // film_grain, color_head.
  if (state.overscan.available)
    overscan = std::make_shared<OverscanKernel>(command_queue, state, nullptr, nullptr, wait_until_completed,
                                                library_path);
  //  7 halation_bloom_mixer, 8 halation, 9 bloom
  // 10 vignette
  if (overscan) add(overscan, true, true);  // 11
  if (state.grain_options.available) {  // 12
    film_grain = add_stage<FilmGrainKernel>(state, state.grain_options.type == 0, false);
    if (overscan) overscan->add_listener([this] { film_grain->set_overscan_mask(overscan->get_mask()); });
  }
  if (state.grain_options.available)  // 13
    scan_grain = add_stage<ScanGrainKernel>(state, state.grain_options.type == 1, false);
  // 14 film_print
  // 15 film_normalize, 16 film_profile, 17 print_profile
  if (state.print_options.available && state.print_options.print_media.available) {  // 18
    cineon_print_transform = make_stream_transform(cineon_print_space(), 1);
    add(cineon_print_transform, false, true);
  }
  // 19 film_expand
  // 20 color_head
  // 21 film_damage
  // 22 film_saturation
  if (stream_out) add(stream_out, state.output.space_active, true);  // 23
}

std::shared_ptr<StreamTransform> Base::make_stream_transform(const states::StreamSpace& space, int direction) {
  return std::make_shared<StreamTransform>(get_command_queue(), nullptr, nullptr, space, direction, 1.0f,
                                           wait_until_completed(), library_path());
}

Base::~Base() = default;

bool Base::any_effect_active(const State& state) {
  // Only sections this build has count: the records of the others keep their default switches
  // (film, print and expand are on by default), which would otherwise pull the colour
  // transforms into every frame of an edition without them, even with every tool off.
  const auto on = [](bool available, bool enabled) { return available && enabled; };
  if (on(state.input.ca_reduction.available, state.input.ca_reduction.enabled) ||
      on(state.expand.available, state.expand.enabled) ||
      on(state.print_options.available, state.print_options.enabled) ||
      on(state.print_options.color_head.available, state.print_options.color_head.enabled) ||
      on(state.film.available, state.film.enabled) || on(state.grain_options.available, state.grain_options.enabled) ||
      on(state.bloom_options.available, state.bloom_options.enabled) ||
      on(state.halation_options.available, state.halation_options.enabled) ||
      on(state.vignette_options.available, state.vignette_options.enabled) ||
      on(state.film_breath.available, state.film_breath.enabled))
    return true;
  return state.input.space.id != state.input.default_space.id;
}

void Base::update(const State& state) {
  // Same order as the stages are handed their State; a stage that was not made is skipped.
  const bool effects = any_effect_active(state);
  if (stream_in) set_enabled(stream_in, state.input.space_active && effects);
  // film_compression
  if (source_boost) {
    source_boost->update(state);
    set_enabled(source_boost, state.input.enabled);
  }
  // camera_profile
  if (ca_reduction) {
    ca_reduction->update(state);
    set_enabled(ca_reduction, state.input.ca_reduction.enabled);
  }
  if (white_balance) {
    white_balance->update(state);
    // At temperature and tint 0 the balance is only nearly neutral and the kernel clamps to
    // 0..1: running it then would shift and clip every frame for nothing.
    set_enabled(white_balance, state.input.enabled && (state.input.wb.temperature.value != 0.0f ||
                                                       state.input.wb.tint.value != 0.0f));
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
  // film_normalize, film_profile, print_profile
  if (cineon_print_transform)
    set_enabled(cineon_print_transform, state.print_options.enabled && state.print_options.cineon_print_space);
  // color_head
  if (overscan) {
    overscan->update(state);
    set_enabled(overscan, state.overscan.enabled);
  }
  // film_damage, film_expand
  if (stream_out) set_enabled(stream_out, state.output.space_active && effects);
}

}  // namespace tessaran::processor
