// Per-instance animation: what each advance writes into the render State.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/AnimationRecord.h"
#include "framework/EngineSettings.h"

namespace tessaran {
namespace {

using processor::AnimationRecord;

TEST(Animation, WeaveOffIsStill) {
  AnimationRecord record;
  for (int i = 0; i < 5; ++i) {
    State state;
    state.gate_weave.enabled = false;
    state.gate_weave.translate_curve_x.impact.value = 100.0f;
    record.advance(state);
    EXPECT_EQ(state.gate_weave.translate_x, 0.0f);
    EXPECT_EQ(state.gate_weave.translate_y, 0.0f);
    EXPECT_EQ(state.gate_weave.angle, 0.0f);
    EXPECT_EQ(state.gate_weave.scale, 1.0f);
  }
}

TEST(Animation, WeaveCurvesStepOncePerRefresh) {
  // With a period of 4 the curve walks in four equal steps from 0 to its first key: after n
  // advances the shift is n times the first one, which holds only at one step per advance.
  AnimationRecord record;
  std::vector<float> xs;
  for (int i = 0; i < 5; ++i) {
    State state;
    state.gate_weave.enabled = true;
    state.gate_weave.period = 4;
    record.advance(state);
    xs.push_back(state.gate_weave.translate_x);
    EXPECT_NEAR(state.gate_weave.scale, 1.0f / (std::sqrt(0.00025f) + 1.0f), 1e-6);
    EXPECT_NEAR(state.gate_weave.scale, 0.984435f, 1e-6);
  }
  EXPECT_EQ(xs[0], 0.0f);
  ASSERT_NE(xs[1], 0.0f);
  for (int n = 2; n <= 4; ++n) EXPECT_NEAR(xs[n], n * xs[1], 1e-7) << n;
  EXPECT_LE(std::fabs(xs[4]), 0.00025f);
}

TEST(Animation, WeaveWeightFollowsImpactAndOutputOpacity) {
  AnimationRecord record;
  State state;
  state.gate_weave.enabled = true;
  state.gate_weave.auto_zoom = false;
  state.output.opacity.value = 0.0f;
  for (int i = 0; i < 3; ++i) {
    State s = state;
    record.advance(s);
    EXPECT_EQ(s.gate_weave.translate_x, 0.0f);
    EXPECT_EQ(s.gate_weave.scale, 1.0f);
  }
}

TEST(Animation, BreathOffRestoresPrintDefaults) {
  AnimationRecord record;
  State state;
  state.print_options.enabled = false;
  state.film_breath.enabled = false;
  state.print_options.exposure = 0.7f;
  state.print_options.tonal_contrast.value = 12.0f;
  state.print_options.color_head.yellow.value = 9.0f;
  record.advance(state);
  EXPECT_EQ(state.print_options.exposure, 0.0f);
  EXPECT_EQ(state.print_options.tonal_contrast.value, 0.0f);
  EXPECT_EQ(state.print_options.color_head.yellow.value, 0.0f);

  // Print on, breath off: the user's values stay (the curves are weighted by 0).
  state.print_options.enabled = true;
  state.print_options.exposure = 0.7f;
  state.print_options.tonal_contrast.value = 12.0f;
  record.advance(state);
  EXPECT_EQ(state.print_options.exposure, 0.7f);
  EXPECT_EQ(state.print_options.tonal_contrast.value, 12.0f);
}

// A breath curve whose cycle starts (made, or its amplitude, period or segments changed) starts
// on its first random key, never on the rest value 0: the frame of the edit already breathes.
// Weave curves still start from the centre (WeaveCurvesStepOncePerRefresh).
TEST(Animation, BreathCyclesStartAwayFromRest) {
  const auto breathing = [](float exposure, float color, std::int32_t period) {
    State state;
    state.print_options.enabled = false;
    state.film_breath.enabled = true;
    state.film_breath.exposure.impact.value = exposure;
    state.film_breath.contrast.impact.value = exposure;
    state.film_breath.color.impact.value = color;
    state.film_breath.period = period;
    return state;
  };
  struct Step {
    const char* what;
    State state;
    bool exposure_restarts, color_restarts;
  };
  const Step steps[] = {
      {"made", breathing(10.0f, 10.0f, 3), true, true},
      {"unchanged", breathing(10.0f, 10.0f, 3), false, false},
      {"exposure amplitude", breathing(40.0f, 10.0f, 3), true, false},
      {"colour amplitude", breathing(40.0f, 60.0f, 3), false, true},
      {"period", breathing(40.0f, 60.0f, 7), true, true},
  };
  AnimationRecord record;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    State s = step.state;
    record.advance(s);
    const auto& b = s.film_breath;
    const float c = b.color.impact.mapped();
    const auto& head = s.print_options.color_head;
    EXPECT_LE(std::fabs(s.print_options.exposure), b.exposure.impact.mapped());
    EXPECT_LE(std::fabs(s.print_options.tonal_contrast.value), b.contrast.impact.mapped());
    for (float v : {head.yellow.value, head.magenta.value, head.cyan.value}) EXPECT_LE(std::fabs(v), c);
    if (step.exposure_restarts) {
      EXPECT_NE(s.print_options.exposure, 0.0f);
      EXPECT_NE(s.print_options.tonal_contrast.value, 0.0f);
    }
    if (step.color_restarts)
      for (float v : {head.yellow.value, head.magenta.value, head.cyan.value}) EXPECT_NE(v, 0.0f);
  }

  // Breath off with the print off: the print is back at rest, exactly.
  State off = breathing(40.0f, 60.0f, 7);
  off.film_breath.enabled = false;
  record.advance(off);
  EXPECT_EQ(off.print_options.exposure, 0.0f);
  EXPECT_EQ(off.print_options.tonal_contrast.value, 0.0f);
  EXPECT_EQ(off.print_options.color_head, State{}.print_options.color_head);
}

TEST(Animation, DamageAmountsAtPeriodOneAreFull) {
  AnimationRecord record;
  State state;
  state.film_damage.enabled = true;
  state.film_damage.amount_jitter = true;
  state.film_damage.period = 1;
  ASSERT_FALSE(state.film_damage.get_damage_types().empty());
  for (auto kind : state.film_damage.get_damage_types()) {
    kind.amount_factor = 0.3f;
    state.film_damage.set_damage_type(kind);
  }
  record.advance(state);
  for (const auto& kind : state.film_damage.get_damage_types()) EXPECT_EQ(kind.amount_factor, 1.0f);

  state.film_damage.period = 3;
  for (int i = 0; i < 4; ++i) record.advance(state);
  for (const auto& kind : state.film_damage.get_damage_types()) {
    EXPECT_GE(kind.amount_factor, 0.01f);
    EXPECT_LE(kind.amount_factor, 1.0f);
  }
}

TEST(EngineSettings, StoredValuesAndConstants) {
  processor::set_stream_input_mode(4);
  processor::set_camera_input_enabled(false);
  EXPECT_EQ(processor::stream_input_mode(), 4);
  EXPECT_FALSE(processor::camera_input_enabled());
  processor::set_false_color_type(1000);
  EXPECT_EQ(processor::false_color_type(), 1000);
  EXPECT_EQ(processor::default_film_profile_id(), "kodak-vision3-250d");
  const auto& palette = processor::false_color_palette();
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_FLOAT_EQ(palette.front().x, 0.28f);
  EXPECT_FLOAT_EQ(palette.back().z, 0.05f);
}

}  // namespace
}  // namespace tessaran
