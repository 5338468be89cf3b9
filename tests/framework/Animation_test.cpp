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
