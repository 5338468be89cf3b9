#pragma once
// The main chain of a frame: input transform, camera and source stages, the film look and the
// output transform, in one fixed order. Which stages exist is decided at construction from the
// sections' `available` flags; `update` sets which of them run and hands them the State.
#include <memory>
#include <string>

#include "framework/Filter.h"
#include "framework/states/State.h"
#include "framework/states/StreamSpace.h"

namespace tessaran {

// Stages whose sections are built with later parts of the engine; until then they are never
// made, as if their section were unavailable.
class StreamTransform;
class SourceBoost;
class FilmCompression;
class CameraProfileKernel;
class CAReductionKernel;
class WBKernel;
class FilmGrainKernel;
class ScanGrainKernel;
class HalationKernel;
class FilmBloomKernel;
class HalationBloomMixer;
class FilmNormalizeKernel;
class FilmProfileKernel;
class FilmPrintProfileKernel;
class FilmExpandKernel;
class FilmPrintKernel;
class FilmSaturationKernel;
class ColorHeadKernel;
class FilmLookPass;
class VignetteKernel;
class FilmDamageKernel;
class OverscanKernel;

namespace processor {

class Base : public Filter {
 public:
  Base(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
       std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
       const std::string& library_path = "");
  ~Base() override;

  void update(const State& state);
  void set_external_mask(const std::shared_ptr<TextureHolder>& mask) { external_mask = mask; }

  // True when any film-look section is switched on, or the source colour space is not the
  // default one: only then do the input and output colour transforms run.
  static bool any_effect_active(const State& state);

  std::shared_ptr<StreamTransform> stream_in;
  std::shared_ptr<StreamTransform> stream_out;
  std::shared_ptr<StreamTransform> cineon_print_transform;
  std::shared_ptr<SourceBoost> source_boost;
  std::shared_ptr<FilmCompression> film_compression;
  std::shared_ptr<CameraProfileKernel> camera_profile;
  std::shared_ptr<CAReductionKernel> ca_reduction;
  std::shared_ptr<WBKernel> white_balance;
  std::shared_ptr<FilmGrainKernel> film_grain;
  std::shared_ptr<ScanGrainKernel> scan_grain;
  std::shared_ptr<HalationKernel> halation;
  std::shared_ptr<FilmBloomKernel> bloom;
  std::shared_ptr<HalationBloomMixer> halation_bloom_mixer;
  std::shared_ptr<FilmNormalizeKernel> film_normalize;
  std::shared_ptr<FilmProfileKernel> film_profile;
  std::shared_ptr<FilmPrintProfileKernel> print_profile;
  std::shared_ptr<FilmExpandKernel> film_expand;
  std::shared_ptr<FilmPrintKernel> film_print;
  std::shared_ptr<FilmSaturationKernel> film_saturation;
  std::shared_ptr<ColorHeadKernel> color_head;
  // The print, normaliser, expand, colour head and saturation that run next to each other go
  // through the frame in one pass instead of one each: the front pass sits where the print
  // would run, the back one where the expand would (FilmLookPass::plan). Made when at least
  // two of those stages are.
  std::shared_ptr<FilmLookPass> look_front;
  std::shared_ptr<FilmLookPass> look_back;
  std::shared_ptr<VignetteKernel> vignette;
  std::shared_ptr<FilmDamageKernel> film_damage;
  std::shared_ptr<OverscanKernel> overscan;
  std::shared_ptr<TextureHolder> external_mask;

 private:
  std::shared_ptr<StreamTransform> make_stream_transform(const states::StreamSpace& space, int direction);
  // Registers a listener on the overscan (when there is one) that hands the stage (when there
  // is one) the overscan's picture mask. The listener reads the member when it runs: the Base
  // outlives its stages' use of it.
  template <class Stage>
  void listen_to_overscan(const std::shared_ptr<Stage>& stage);
  // Makes a stage kernel on the chain's queue (no textures; the chain gives them) and appends
  // it with its switch.
  template <class Stage>
  std::shared_ptr<Stage> add_stage(const State& state, bool enabled, bool in_place) {
    auto stage = std::make_shared<Stage>(get_command_queue(), state, nullptr, nullptr, wait_until_completed(),
                                         library_path());
    add(stage, enabled, in_place);
    return stage;
  }
};

}  // namespace processor
}  // namespace tessaran
