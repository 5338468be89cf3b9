#pragma once
// The frame-to-frame motion of one effect instance: film breath, gate weave and the amount of
// film damage per kind come from smooth random time curves evaluated at the frame time.
// advance() writes the frame's values into the render State; it keeps nothing between frames,
// so a frame's motion depends on its time, the State's seed and the settings alone.
#include <cstddef>
#include <cstdint>

#include "framework/states/State.h"

namespace tessaran::processor {

class AnimationRecord {
 public:
  // Sets the State's frame time and writes the animated values of the frame at `time`.
  static void advance(State& state, double time);

  // The curve streams of the animated quantities (for tests that evaluate them on their own).
  static std::uint64_t breath_curve(int which);  // 0 exposure, 1 contrast, 2 yellow, 3 magenta, 4 cyan
  static std::uint64_t weave_curve(int which);   // 0 x, 1 y, 2 rotation
  static std::uint64_t patch_curve(std::size_t kind_index);
};

}  // namespace tessaran::processor
