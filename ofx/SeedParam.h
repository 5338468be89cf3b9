#pragma once
// The instance's seed, "Seed": one whole number per use of the effect that every random choice
// of a frame (grain, breath, weave, damage, gate frames) is hashed from together with the frame
// time. Saved with the project like any parameter; a user gives two layers different grain by
// giving them different seeds. Not animated: a seed that changed over time would only make
// the film jump.
#include <cstdint>

#include "framework/states/State.h"
#include "ofx/support/ImageEffect.h"

namespace tessaran::ofx {

inline constexpr const char* kSeedParam = "seed";

// Defines the seed at the end of the page of the first section, in page order, whose frames
// change with time (grain, film damage, film breath, gate weave, overscan). An edition with
// none of them has no seed.
void describe_seed(OFX::ImageEffectDescriptor& desc, std::uint32_t feature_mask);

// The instance's seed parameter; null when the edition has none.
OFX::IntParam* fetch_seed(OFX::ImageEffect* effect);

// The seed at `time` into the State; without the parameter the State keeps its seed.
void read_seed(OFX::IntParam* param, State& state, double time);

}  // namespace tessaran::ofx
