#pragma once
// The parameter block of one film-damage kind; also the shape of each gate style and
// perforation preset. The plain default is the Dust column of the damage-kind table.
#include <cstdint>
#include <string>

#include "framework/states/RangedValue.h"

namespace tessaran::states {

struct PatchState {
  bool enabled = true;
  std::string name;  // display name ("Dust")
  std::string id;    // kind id ("dust"); the key the damage stage finds the textures by
  // Fields without a JSON key: fixed per kind (amount_factor is the animation's current
  // random factor of the amount).
  float amount_factor = 1.0f;
  std::int64_t reference_size = 3840;  // frame width at which patch sizes are given
  bool vary_scale_y = true;
  bool vary_scale_x = true;
  bool vary_warp = true;
  bool vary_angle = true;
  RangedValue amount{4.0f, 0.0f, 128.0f, 0.0f, 128.0f};
  RangedValue negative_balance{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue size_balance{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue scale{50.0f, 0.0f, 100.0f, 0.0f, 2.0f};
  RangedValue chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const PatchState&) const = default;
};

}  // namespace tessaran::states
