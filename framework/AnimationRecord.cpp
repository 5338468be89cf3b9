/*
 * Computes a frame's animated values from smooth random curves and writes them into the render
 * State. Every call builds its curves afresh from the State's settings and evaluates them at the
 * frame time, with the State's seed and one stream per quantity. Film breath offsets print
 * exposure, contrast and the colour head. Gate weave sets translation, angle and an optional zoom
 * that hides the moved edges. Film damage sets a per-kind amount factor.
 */
#include "framework/AnimationRecord.h"

#include <algorithm>
#include <cmath>

#include "common/FrameRandom.h"
#include "common/RandomTimeCurve.h"

namespace tessaran::processor {

namespace {

// The order of entries is the `which` index that breath_at and breath_curve take.
constexpr std::uint64_t kBreathCurves[] = {random_stream("breath exposure"), random_stream("breath contrast"),
                                           random_stream("breath yellow"), random_stream("breath magenta"),
                                           random_stream("breath cyan")};
constexpr std::uint64_t kWeaveCurves[] = {random_stream("weave x"), random_stream("weave y"),
                                          random_stream("weave rotation")};
constexpr std::uint64_t kPatchCurves = random_stream("damage amount");

}  // namespace

// Out-of-range indices go to the nearest end: breath_curve(7) gives the cyan stream, and
// breath_curve(-1) gives exposure.
std::uint64_t AnimationRecord::breath_curve(int which) { return kBreathCurves[std::clamp(which, 0, 4)]; }
std::uint64_t AnimationRecord::weave_curve(int which) { return kWeaveCurves[std::clamp(which, 0, 2)]; }
// Each damage kind gets its own curve from its position in the kind list, so reordering the kinds
// changes which curve each one follows.
std::uint64_t AnimationRecord::patch_curve(std::size_t kind_index) {
  return random_combine(kPatchCurves, kind_index);
}

void AnimationRecord::advance(State& state, double time) {
  state.frame_time = time;
  const auto seed = static_cast<std::uint32_t>(state.seed);
  const State& reference = default_state();

  const auto& breath_settings = state.film_breath;
  const auto& weave_settings = state.gate_weave;
  auto& damage_settings = state.film_damage;

  // Ranges over [-amplitude, amplitude], starting from 0 with keys every period frames: amplitude
  // 0.2 keeps values within ±0.2. A negative amplitude gives the same range, since the constructor
  // sorts its bounds.
  const auto symmetric = [](float amplitude, std::int32_t period, std::int32_t segments) {
    return RandomTimeCurve(-amplitude, amplitude, 0.0f, period, segments, false);
  };
  const RandomTimeCurve exposure =
      symmetric(breath_settings.exposure.impact.mapped(), breath_settings.period, breath_settings.length);
  const RandomTimeCurve contrast =
      symmetric(breath_settings.contrast.impact.mapped(), breath_settings.period, breath_settings.length);
  // One curve shape serves yellow, magenta and cyan, but their separate streams give each channel
  // different values.
  const RandomTimeCurve color =
      symmetric(breath_settings.color.impact.mapped(), breath_settings.period, breath_settings.length);
  const RandomTimeCurve weave_x =
      symmetric(weave_settings.translate_curve_x.impact.mapped(), weave_settings.period, weave_settings.length);
  const RandomTimeCurve weave_y =
      symmetric(weave_settings.translate_curve_y.impact.mapped(), weave_settings.period, weave_settings.length);
  const RandomTimeCurve weave_rotation =
      symmetric(weave_settings.rotate.impact.mapped(), weave_settings.period, weave_settings.length);
  const auto breath_at = [&](const RandomTimeCurve& curve, int which) {
    return curve.at(seed, kBreathCurves[which], time);
  };

  const float breath = breath_settings.enabled ? breath_settings.impact.mapped() : 0.0f;
  // Output opacity scales motion and damage: at opacity 0.5 the weave moves half as far.
  const float weave = weave_settings.enabled ? weave_settings.impact.mapped() * state.output.opacity.mapped() : 0.0f;
  const float damage = damage_settings.enabled ? state.output.opacity.mapped() : 0.0f;

  auto& print = state.print_options;
  // The offset is added to the values the State holds, so each call expects the user's print
  // values, not an earlier frame's result.
  if (print.enabled) {
    print.exposure += breath_at(exposure, 0) * breath;
    print.tonal_contrast.value += breath_at(contrast, 1) * breath;
  } else if (breath_settings.enabled) {
    print.exposure = breath_at(exposure, 0) * breath;
    print.tonal_contrast.value = breath_at(contrast, 1) * breath;
  } else {
    print.exposure = reference.print_options.exposure;
    print.tonal_contrast = reference.print_options.tonal_contrast;
  }

  auto& head = print.color_head;
  if (head.enabled) {
    head.yellow.value += breath_at(color, 2) * breath;
    head.magenta.value += breath_at(color, 3) * breath;
    head.cyan.value += breath_at(color, 4) * breath;
  } else if (breath_settings.enabled) {
    head.yellow.value = breath_at(color, 2) * breath;
    head.magenta.value = breath_at(color, 3) * breath;
    head.cyan.value = breath_at(color, 4) * breath;
  } else {
    head = reference.print_options.color_head;
  }

  auto& gate = state.gate_weave;
  gate.translate_x = weave_x.at(seed, kWeaveCurves[0], time) * weave;
  gate.translate_y = weave_y.at(seed, kWeaveCurves[1], time) * weave;
  gate.angle = weave_rotation.at(seed, kWeaveCurves[2], time) * weave;
  // The zoom margin follows the largest possible move. With x amplitude 0.04, y 0.01 and rotation
  // 0.05, t = sqrt(0.04) = 0.2 and r ≈ 0.05. At weave 1 the scale is 1 / (1 × 0.2 + 1) ≈ 0.833.
  const float t = std::sqrt(std::max(std::fabs(weave_x.get_max()), std::fabs(weave_y.get_max())));
  const float r = std::fabs(std::tan(std::fabs(weave_rotation.get_max())));
  gate.scale = (gate.auto_zoom && gate.enabled) ? 1.0f / (weave * std::max(t, r) + 1.0f) : 1.0f;
  // A disabled gate ends with no offset, no rotation and, from the line above, scale 1.
  if (!gate.enabled) {
    gate.translate_x = 0.0f;
    gate.translate_y = 0.0f;
    gate.angle = 0.0f;
  }

  // With freeze set, the kinds keep the amount factors they already hold. The curve ranges over
  // [-0.5, 1.3], starts cycles at 1, and period_jitter turns on its random steps.
  if (damage_settings.enabled && !damage_settings.freeze) {
    const RandomTimeCurve amount(-0.5f, 1.3f, 1.0f, damage_settings.period, damage_settings.length,
                                 damage_settings.period_jitter);
    // Held by value, so writing kinds back below leaves this list unchanged during the loop.
    const auto kinds = damage_settings.get_damage_types();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      auto kind = kinds[i];
      if (damage_settings.amount_jitter) {
        // Periods below 2 skip the curve. Otherwise the factor is clamped: curve -0.3 gives 0.01,
        // 1.2 at opacity 1 gives 1, and 0.8 at opacity 0.5 gives 0.4.
        const float a = damage_settings.period < 2 ? 1.0f : amount.at(seed, patch_curve(i), time) * damage;
        kind.amount_factor = std::clamp(a, 0.01f, 1.0f);
      } else {
        kind.amount_factor = 1.0f;
      }
      damage_settings.set_damage_type(kind);
    }
  }
}

}  // namespace tessaran::processor
