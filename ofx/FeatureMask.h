#pragma once
// Which sections of the State exist in a build: the instance writes the available flags of its
// render State from the feature mask when it is made.
#include <cstdint>

#include "framework/states/State.h"

namespace tessaran::ofx {

void apply_feature_mask(State& state, std::uint32_t feature_mask);

}  // namespace tessaran::ofx
