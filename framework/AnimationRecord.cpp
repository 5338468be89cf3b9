#include "framework/AnimationRecord.h"

#include <algorithm>
#include <cmath>

namespace tessaran::processor {

namespace {

// Brings an existing curve in line with the settings, or makes it.
void prepare(std::unique_ptr<RandomTimeCurve>& curve, float amplitude, std::int32_t period, std::int32_t segments) {
  if (curve)
    curve->update(-amplitude, amplitude, period, segments, false);
  else
    curve = std::make_unique<RandomTimeCurve>(-amplitude, amplitude, 0.0f, period, segments, false);
}

// A fresh cycle starts at its initial value, 0 for the breath curves: the print exactly at rest.
// Breath is switched on, and its amplitudes or period edited, while the host shows one frame,
// and that frame would show no breath at all (with the print off the curves do not step before
// it). A period's steps take a new cycle to its first random key; periods far beyond any film
// use stop short of it, still off the rest value.
void leave_rest(RandomTimeCurve& curve, std::int32_t period) {
  const std::int32_t steps = std::clamp(period, 1, 4096);
  for (std::int32_t i = 0; i < steps; ++i) curve.next();
}

}  // namespace

AnimationRecord::AnimationRecord() = default;
AnimationRecord::~AnimationRecord() = default;

void AnimationRecord::advance(State& state) {
  std::lock_guard<std::mutex> hold(mutex);

  const auto& breath_settings = state.film_breath;
  const auto& weave_settings = state.gate_weave;
  auto& damage_settings = state.film_damage;

  const float exposure_range = breath_settings.exposure.impact.mapped();
  const float contrast_range = breath_settings.contrast.impact.mapped();
  const float color_range = breath_settings.color.impact.mapped();
  const float x_range = weave_settings.translate_curve_x.impact.mapped();
  const float y_range = weave_settings.translate_curve_y.impact.mapped();
  const float rotation_range = weave_settings.rotate.impact.mapped();

  // Breath curves: brought in line like the others, and taken off rest when their cycle
  // (re)starts.
  std::size_t breath_index = 0;
  const auto prepare_breath = [&](std::unique_ptr<RandomTimeCurve>& curve, float amplitude) {
    const BreathSettings now{amplitude, breath_settings.period, breath_settings.length};
    auto& last = breath_settings_[breath_index++];
    prepare(curve, amplitude, now.period, now.segments);
    if (last != now) leave_rest(*curve, now.period);
    last = now;
  };

  prepare_breath(breath_exposure, exposure_range);

  if (patch_curves.empty()) {
    const std::size_t count = std::max<std::size_t>(damage_settings.get_damage_types().size(), 1);
    for (std::size_t i = 0; i < count; ++i)
      patch_curves.push_back(std::make_unique<RandomTimeCurve>(-0.5f, 1.3f, 1.0f, damage_settings.period,
                                                               damage_settings.length, damage_settings.period_jitter));
  } else {
    for (auto& curve : patch_curves)
      curve->update(-0.5f, 1.3f, damage_settings.period, damage_settings.length, damage_settings.period_jitter);
  }

  prepare_breath(breath_contrast, contrast_range);
  prepare_breath(breath_yellow, color_range);
  prepare_breath(breath_magenta, color_range);
  prepare_breath(breath_cyan, color_range);
  prepare(weave_x, x_range, weave_settings.period, weave_settings.length);
  prepare(weave_y, y_range, weave_settings.period, weave_settings.length);
  prepare(weave_rotation, rotation_range, weave_settings.period, weave_settings.length);

  const float breath = breath_settings.enabled ? breath_settings.impact.mapped() : 0.0f;
  const float weave = weave_settings.enabled ? weave_settings.impact.mapped() * state.output.opacity.mapped() : 0.0f;
  const float damage = damage_settings.enabled ? state.output.opacity.mapped() : 0.0f;

  auto& print = state.print_options;
  if (print.enabled) {
    print.exposure += breath_exposure->next() * breath;
    print.tonal_contrast.value += breath_contrast->next() * breath;
  } else if (breath_settings.enabled) {
    print.exposure = breath_exposure->next() * breath;
    print.tonal_contrast.value = breath_contrast->next() * breath;
  } else {
    print.exposure = reference_state.print_options.exposure;
    print.tonal_contrast = reference_state.print_options.tonal_contrast;
  }

  auto& head = print.color_head;
  if (head.enabled) {
    head.yellow.value += breath_yellow->next() * breath;
    head.magenta.value += breath_magenta->next() * breath;
    head.cyan.value += breath_cyan->next() * breath;
  } else if (breath_settings.enabled) {
    head.yellow.value = breath_yellow->next() * breath;
    head.magenta.value = breath_magenta->next() * breath;
    head.cyan.value = breath_cyan->next() * breath;
  } else {
    head = reference_state.print_options.color_head;
  }

  auto& gate = state.gate_weave;
  gate.translate_x = weave_x->next() * weave;
  gate.translate_y = weave_y->next() * weave;
  gate.angle = weave_rotation->next() * weave;
  const float t = std::sqrt(std::max(std::fabs(weave_x->get_max()), std::fabs(weave_y->get_max())));
  const float r = std::fabs(std::tan(std::fabs(weave_rotation->get_max())));
  gate.scale = (gate.auto_zoom && gate.enabled) ? 1.0f / (weave * std::max(t, r) + 1.0f) : 1.0f;
  if (!gate.enabled) {
    gate.translate_x = 0.0f;
    gate.translate_y = 0.0f;
    gate.angle = 0.0f;
  }

  if (damage_settings.enabled && !damage_settings.freeze) {
    const auto kinds = damage_settings.get_damage_types();
    std::size_t i = 0;
    for (auto kind : kinds) {
      if (damage_settings.amount_jitter) {
        const float a = damage_settings.period < 2 ? 1.0f : patch_curves[i % patch_curves.size()]->next() * damage;
        kind.amount_factor = std::clamp(a, 0.01f, 1.0f);
      } else {
        kind.amount_factor = 1.0f;
      }
      damage_settings.set_damage_type(kind);
      i = (i + 1) % patch_curves.size();
    }
  }
}

}  // namespace tessaran::processor
