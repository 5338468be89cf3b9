#pragma once
// The one value record of every setting of every effect section for one frame. Copied freely,
// passed by const reference; it refers to nothing but built-in LUT data (colour-space records).
#include <cstdint>

#include "framework/states/EffectRecords.h"
#include "framework/states/FilmDamage.h"
#include "framework/states/FilmRecords.h"
#include "framework/states/InputRecords.h"
#include "framework/states/Overscan.h"
#include "framework/states/OutputRecords.h"

namespace tessaran {

struct State {
  bool enabled = true;  // master switch: off writes the source through unchanged
  states::Input input;
  states::FilmProfile film;
  states::FilmCompression film_compression;
  states::Expand expand;
  states::Print print_options;
  states::Grain grain_options;
  states::Halation halation_options;
  states::Bloom bloom_options;
  states::Vignette vignette_options;
  states::FilmDamage film_damage;
  states::FilmBreath film_breath;
  states::Overscan overscan;
  states::GateWeave gate_weave;
  states::Blur blur;                          // never written
  states::ColorCheckerOptions color_checker;  // never written
  states::Output output;
  states::Export export_options;
  // The instance's seed: every random choice of a frame (grain, breath, weave, damage, gate
  // frames) is a hash of it and the frame time. One fixed default, the same in every host,
  // process and instance, since some hosts make a new instance for every frame.
  std::int32_t seed = kDefaultSeed;
  // The time of the frame this State renders, set by every refresh; not written to presets.
  double frame_time = 0.0;

  static constexpr std::int32_t kDefaultSeed = 1;

  // Member-wise; `overscan` compares with the gate cache's tolerances.
  bool operator==(const State&) const = default;
};

// The process-wide default State, built on first call and read-only afterwards. The parameter
// panel takes every default and range from it.
const State& default_state();

// The state hook of a context that does not touch the State.
inline State pass_through_state(State state) { return state; }

}  // namespace tessaran
