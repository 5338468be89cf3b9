#pragma once
// The frame-to-frame motion of one effect instance: film breath, gate weave and the amount of
// film damage per kind come from smooth random time curves that keep their history between
// frames. advance() steps them once per state refresh and writes the frame's values into the
// render State.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/RandomTimeCurve.h"
#include "framework/states/State.h"

namespace tessaran::processor {

class AnimationRecord {
 public:
  AnimationRecord();
  ~AnimationRecord();
  AnimationRecord(const AnimationRecord&) = delete;
  AnimationRecord& operator=(const AnimationRecord&) = delete;

  void advance(State& state);

 private:
  std::unique_ptr<RandomTimeCurve> breath_exposure;
  std::unique_ptr<RandomTimeCurve> breath_contrast;
  std::unique_ptr<RandomTimeCurve> breath_yellow;
  std::unique_ptr<RandomTimeCurve> breath_magenta;
  std::unique_ptr<RandomTimeCurve> breath_cyan;
  std::unique_ptr<RandomTimeCurve> weave_x;
  std::unique_ptr<RandomTimeCurve> weave_y;
  std::unique_ptr<RandomTimeCurve> weave_rotation;
  std::vector<std::unique_ptr<RandomTimeCurve>> patch_curves;
  State reference_state;
  std::mutex mutex;

  // The settings each breath curve (exposure, contrast, yellow, magenta, cyan) was last brought
  // in line with; a change restarts the curve's cycle, which then begins away from rest.
  struct BreathSettings {
    float amplitude;
    std::int32_t period;
    std::int32_t segments;
    bool operator==(const BreathSettings&) const = default;
  };
  std::array<std::optional<BreathSettings>, 5> breath_settings_;
};

}  // namespace tessaran::processor
