#include "framework/processor/Base.h"

#include "framework/CAReduction.h"
#include "framework/CameraProfileKernel.h"
#include "framework/ColorHead.h"
#include "framework/FilmBloom.h"
#include "framework/FilmCompression.h"
#include "framework/FilmDamage.h"
#include "framework/FilmExpand.h"
#include "framework/FilmGrain.h"
#include "framework/FilmHalation.h"
#include "framework/FilmHalationBloomMixer.h"
#include "framework/FilmLookPass.h"
#include "framework/FilmPrint.h"
#include "framework/FilmProfileKernel.h"
#include "framework/FilmSaturation.h"
#include "framework/Overscan.h"
#include "framework/ScanGrain.h"
#include "framework/SourceBoost.h"
#include "framework/WorkingPool.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "framework/Vignette.h"
#include "framework/WhiteBalance.h"

namespace tessaran::processor {

template <class Stage>
void Base::listen_to_overscan(const std::shared_ptr<Stage>& stage) {
  if (!overscan || !stage) return;
  overscan->add_listener([this, target = stage.get()] { target->set_overscan_mask(overscan->get_mask()); });
}

Base::Base(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
  name = "Base Filter";
  // The chain's scratch frame comes from a pool: hosts make a chain per frame, and a new
  // frame-sized texture costs a page fault per 4 KiB on a CPU device.
  set_texture_factory([](void* queue, const TextureDesc& desc) {
    return working_pool().lend(queue, desc);
  });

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
  if (state.input.available && state.input.camera.available)  // 3
    camera_profile = add_stage<CameraProfileKernel>(state, true, true);
  if (state.input.available && state.input.ca_reduction.available)  // 4
    ca_reduction = add_stage<CAReductionKernel>(state, true, false);
  if (state.input.available) white_balance = add_stage<WBKernel>(state, true, true);  // 5
  if (state.film_compression.available)  // 6
    film_compression = add_stage<FilmCompression>(state, true, true);
  // film_damage and the overscan are made here, before the glow stages; the overscan runs at 11,
  // film_damage at 21. Each mask-aware stage registers its listener on the overscan as it is
  // made, so they hear of the picture mask in the order film_damage, the glow stage,
  // film_grain, color_head.
  if (state.film_damage.available) {
    film_damage = std::make_shared<FilmDamageKernel>(command_queue, state, nullptr, nullptr, wait_until_completed,
                                                     library_path);
  }
  if (state.overscan.available) {
    overscan = std::make_shared<OverscanKernel>(command_queue, state, nullptr, nullptr, wait_until_completed,
                                                library_path);
    // While the overscan frames the picture, it runs the vignette on the placed picture itself.
    overscan->set_vignette([this](const State& s, const std::shared_ptr<TextureHolder>& source,
                                  const std::shared_ptr<TextureHolder>& destination) {
      VignetteKernel(get_command_queue(), s, source, destination, this->wait_until_completed(),
                     this->library_path())
          .process();
    });
  }
  listen_to_overscan(film_damage);
  const bool has_halation = state.halation_options.available, has_bloom = state.bloom_options.available;
  // With both glow sections the mixer runs both from the same frame; neither stage of its own
  // is made then.
  if (has_halation && has_bloom) halation_bloom_mixer = add_stage<HalationBloomMixer>(state, true, false);  // 7
  if (has_halation && !has_bloom) halation = add_stage<HalationKernel>(state, true, false);                 // 8
  if (has_bloom && !has_halation) bloom = add_stage<FilmBloomKernel>(state, true, false);                   // 9
  listen_to_overscan(halation_bloom_mixer);
  listen_to_overscan(halation);
  listen_to_overscan(bloom);
  if (state.vignette_options.available) vignette = add_stage<VignetteKernel>(state, true, true);           // 10
  if (overscan) add(overscan, true, true);                                                                   // 11
  if (state.grain_options.available)  // 12
    film_grain = add_stage<FilmGrainKernel>(state, state.grain_options.type == 0, false);
  listen_to_overscan(film_grain);
  if (state.grain_options.available)  // 13
    scan_grain = add_stage<ScanGrainKernel>(state, state.grain_options.type == 1, false);
  // The film-look stages 14 to 22 that apply per texel; with two or more of them the passes that
  // run them together are made (front before 14, back before 19).
  const int look_stages = int{state.print_options.available} * 2 + int{state.film.available} +
                          int{state.expand.available} +
                          int{state.print_options.color_head.available || state.film_breath.available};
  const bool look_passes = look_stages >= 2;
  if (look_passes) {
    look_front = std::make_shared<FilmLookPass>(command_queue, wait_until_completed, library_path);
    add(look_front, false, true);
  }
  if (state.print_options.available)  // 14
    film_print = add_stage<FilmPrintKernel>(state, true, true);
  if (state.film.available) {  // 15, 16
    film_normalize = std::make_shared<FilmNormalizeKernel>(command_queue, nullptr, nullptr, false,
                                                           wait_until_completed, library_path);
    add(film_normalize, true, true);
    film_profile = add_stage<FilmProfileKernel>(state, true, true);
  }
  if (state.print_options.available && state.print_options.print_media.available) {  // 17, 18
    print_profile = add_stage<FilmPrintProfileKernel>(state, true, true);
    cineon_print_transform = make_stream_transform(cineon_print_space(), 1);
    add(cineon_print_transform, false, true);
  }
  if (look_passes) {
    look_back = std::make_shared<FilmLookPass>(command_queue, wait_until_completed, library_path);
    add(look_back, false, true);
  }
  if (state.expand.available) film_expand = add_stage<FilmExpandKernel>(state, true, true);  // 19
  if (state.print_options.color_head.available || state.film_breath.available)  // 20
    color_head = add_stage<ColorHeadKernel>(state, false, true);
  listen_to_overscan(color_head);
  if (film_damage) add(film_damage, true, true);  // 21
  if (state.print_options.available || state.film_breath.available)  // 22
    film_saturation = add_stage<FilmSaturationKernel>(state, true, true);
  if (stream_out) add(stream_out, state.output.space_active, true);  // 23
  if (look_passes) {
    const FilmLookPass::Stages objects{film_print, film_normalize, film_expand, color_head, film_saturation};
    look_front->set_objects(objects);
    look_back->set_objects(objects);
  }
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
  // The film-look stages that run (FilmLookPass bits) and whether a stage between them splits
  // them into two passes.
  std::uint32_t look_running = 0;
  bool split_before_expand = false, split_before_saturation = false;
  const auto look = [&](bool on, std::uint32_t bit) {
    if (on) look_running |= bit;
    return on;
  };
  if (stream_in) set_enabled(stream_in, state.input.space_active && effects && !stream_in->is_identity());
  if (film_compression) {
    film_compression->update(state);
    set_enabled(film_compression, state.film_compression.enabled);
  }
  if (source_boost) {
    source_boost->update(state);
    set_enabled(source_boost, state.input.enabled);
  }
  if (camera_profile) {
    // Only a camera source names a camera profile; the cache is not asked otherwise.
    const bool camera = state.input.space.type == states::TSRN_Camera && state.input.camera.enabled;
    if (camera) camera_profile->update(state);
    set_enabled(camera_profile, camera);
  }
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
  // The external mask reaches the mask-aware stages only while the overscan does not frame the
  // picture.
  const auto mask_rule = [&](Kernel& stage) {
    if (!state.overscan.enabled) stage.set_extra_texture(external_mask);
  };
  const auto& glow_h = state.halation_options;
  const auto& glow_b = state.bloom_options;
  if (halation_bloom_mixer) {
    if (glow_h.enabled || glow_b.enabled) {
      mask_rule(*halation_bloom_mixer);
      halation_bloom_mixer->update(state);
    }
    // With both glows off the mixer would only copy its input: it is skipped instead.
    set_enabled(halation_bloom_mixer, glow_h.enabled || glow_b.enabled);
  }
  if (halation) {
    mask_rule(*halation);
    halation->update(state);
    set_enabled(halation, glow_h.enabled);
  }
  if (bloom) {
    mask_rule(*bloom);
    bloom->update(state);
    set_enabled(bloom, glow_b.enabled);
  }
  if (vignette) {
    mask_rule(*vignette);
    vignette->update(state);
    // With the overscan on, the gate framing takes the vignette's place.
    set_enabled(vignette, state.vignette_options.enabled && !state.overscan.enabled);
  }
  const bool print_on = state.print_options.enabled || state.film_breath.enabled;
  if (film_print) {
    film_print->update(state);
    // At opacity 0 (every correction neutral, no range limiter) the pass copies the frame.
    set_enabled(film_print, look(print_on && print_opacity(state.print_options) > 0.0f, FilmLookPass::kPrint));
  }
  if (film_saturation) {
    film_saturation->update(state);
    set_enabled(film_saturation, look(print_on, FilmLookPass::kSaturation));
  }
  if (film_grain) {
    if (!state.overscan.enabled) film_grain->set_extra_texture(external_mask);
    film_grain->update(state);
    set_enabled(film_grain, state.grain_options.enabled && state.grain_options.type == 0);
  }
  if (scan_grain) {
    scan_grain->update(state);
    set_enabled(scan_grain, state.grain_options.enabled && state.grain_options.type == 1);
  }
  bool film_table = false, print_table = false;
  if (film_profile && film_normalize) {
    film_profile->update(state);
    // Without its tables (no profile in the store) the stage would only copy the frame.
    film_table = state.film.enabled && film_profile->has_tables();
    split_before_expand |= film_table;
    set_enabled(film_profile, film_table);
  }
  if (print_profile) {
    print_profile->update(state);
    print_table = state.print_options.enabled && state.print_options.print_media.profile.is_exist &&
                  print_profile->has_tables();
    split_before_expand |= print_table;
    set_enabled(print_profile, print_table);
  }
  if (film_normalize) {
    // The normaliser re-encodes the frame (BT.709 gamma to sRGB) for the profile tables after
    // it. With no table running to read that encoding, it would leave half a transform pair in
    // the frame: a film-edition default with an empty store would lift every frame.
    bool normalize = false;
    if (state.print_options.print_media.profile.id == "linear") normalize = film_table;
    else if (state.film.profile.normalize) normalize = film_table || print_table;
    set_enabled(film_normalize, look(normalize, FilmLookPass::kNormalize));
  }
  if (cineon_print_transform) {
    const bool cineon = state.print_options.enabled && state.print_options.cineon_print_space;
    split_before_expand |= cineon;
    set_enabled(cineon_print_transform, cineon);
  }
  if (color_head) {
    color_head->update(state);
    set_enabled(color_head,
                look(state.film_breath.enabled || state.print_options.color_head.enabled, FilmLookPass::kColorHead));
  }
  if (overscan) {
    overscan->update(state);
    set_enabled(overscan, state.overscan.enabled);
  }
  if (film_damage) {
    if (!state.overscan.enabled) film_damage->set_extra_texture(external_mask);
    film_damage->update(state);
    split_before_saturation |= state.film_damage.enabled;
    set_enabled(film_damage, state.film_damage.enabled);
  }
  if (film_expand) {
    film_expand->update(state);
    set_enabled(film_expand, look(state.expand.enabled, FilmLookPass::kExpand));
  }
  if (look_front) {
    const auto plan = FilmLookPass::plan(look_running, split_before_expand, split_before_saturation);
    look_front->set_stages(plan.front);
    look_back->set_stages(plan.back);
    set_enabled(look_front, plan.front != 0);
    set_enabled(look_back, plan.back != 0);
    // A stage inside a pass does not run by itself as well.
    const std::uint32_t passed = plan.front | plan.back;
    const auto hand_over = [&](const auto& stage, std::uint32_t bit) {
      if (stage && (passed & bit)) set_enabled(stage, false);
    };
    hand_over(film_print, FilmLookPass::kPrint);
    hand_over(film_normalize, FilmLookPass::kNormalize);
    hand_over(film_expand, FilmLookPass::kExpand);
    hand_over(color_head, FilmLookPass::kColorHead);
    hand_over(film_saturation, FilmLookPass::kSaturation);
  }
  // The default spaces (Rec.709, Rec.2020) have neither curve nor table: their transforms
  // would copy the frame twice for nothing.
  if (stream_out) set_enabled(stream_out, state.output.space_active && effects && !stream_out->is_identity());
}

}  // namespace tessaran::processor
