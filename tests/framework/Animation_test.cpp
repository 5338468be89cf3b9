// The animation of a frame: what advance writes into the render State at a frame time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/AnimationRecord.h"
#include "framework/EngineSettings.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using processor::AnimationRecord;

// The animated values of a frame, written into a copy of `state`.
State animated(State state, double time) {
  AnimationRecord::advance(state, time);
  return state;
}

State weaving(std::int32_t period) {
  State state;
  state.gate_weave.enabled = true;
  state.gate_weave.period = period;
  return state;
}

TEST(Animation, WeaveOffIsStill) {
  State state;
  state.gate_weave.enabled = false;
  state.gate_weave.translate_curve_x.impact.value = 100.0f;
  for (int t = 0; t < 5; ++t) {
    const State s = animated(state, t);
    EXPECT_EQ(s.gate_weave.translate_x, 0.0f);
    EXPECT_EQ(s.gate_weave.translate_y, 0.0f);
    EXPECT_EQ(s.gate_weave.angle, 0.0f);
    EXPECT_EQ(s.gate_weave.scale, 1.0f);
  }
}

TEST(Animation, AFrameIsAFunctionOfItsTimeTheSeedAndTheSettingsAlone) {
  // Refreshes in any order, repeated, or of a State that rendered other frames before, give each
  // frame the same values; the frame time is written with them.
  State state = weaving(4);
  state.film_breath.enabled = true;
  state.film_damage.enabled = true;
  state.film_damage.period = 3;
  std::vector<State> forward;
  for (int t = 0; t < 24; ++t) forward.push_back(animated(state, t));
  State reused = state;
  for (int t = 23; t >= 0; --t) {
    AnimationRecord::advance(reused, t);
    EXPECT_EQ(reused.frame_time, t);
    EXPECT_EQ(reused.gate_weave.translate_x, forward[static_cast<std::size_t>(t)].gate_weave.translate_x) << t;
    EXPECT_EQ(reused.gate_weave.angle, forward[static_cast<std::size_t>(t)].gate_weave.angle) << t;
    // The print and damage fields are recomputed from the settings, not from the last frame.
    State fresh = state;
    AnimationRecord::advance(fresh, t);
    EXPECT_EQ(fresh, forward[static_cast<std::size_t>(t)]) << t;
  }
  // Another seed moves the picture differently.
  State other = state;
  other.seed = state.seed + 1;
  int same = 0;
  for (int t = 0; t < 24; ++t)
    same += animated(other, t).gate_weave.translate_x == forward[static_cast<std::size_t>(t)].gate_weave.translate_x;
  EXPECT_LT(same, 4);
}

TEST(Animation, WeaveMovesSmoothlyFromFrameToFrame) {
  // Period 4: between keys the shift moves in equal steps, never more than an amplitude's
  // worth over a period; fractional times lie between the frames.
  std::vector<float> xs;
  for (int t = 0; t < 96; ++t) {
    const State s = animated(weaving(4), t);
    xs.push_back(s.gate_weave.translate_x);
    EXPECT_NEAR(s.gate_weave.scale, 1.0f / (std::sqrt(0.00025f) + 1.0f), 1e-6);
    EXPECT_NEAR(s.gate_weave.scale, 0.984435f, 1e-6);
    EXPECT_LE(std::fabs(s.gate_weave.translate_x), 0.00025f);
  }
  int moving = 0;
  for (std::size_t t = 1; t < xs.size(); ++t) {
    EXPECT_LE(std::fabs(xs[t] - xs[t - 1]), 2 * 0.00025f / 4 + 1e-9f) << t;
    moving += xs[t] != xs[t - 1];
  }
  EXPECT_GT(moving, 80);
  const float half = animated(weaving(4), 10.5).gate_weave.translate_x;
  EXPECT_NEAR(half, 0.5f * (xs[10] + xs[11]), 1e-9f);
}

TEST(Animation, WeaveWeightFollowsImpactAndOutputOpacity) {
  State state = weaving(3);
  state.gate_weave.auto_zoom = false;
  state.output.opacity.value = 0.0f;
  for (int t = 0; t < 3; ++t) {
    const State s = animated(state, t);
    EXPECT_EQ(s.gate_weave.translate_x, 0.0f);
    EXPECT_EQ(s.gate_weave.scale, 1.0f);
  }
}

TEST(Animation, BreathOffRestoresPrintDefaults) {
  State state;
  state.print_options.enabled = false;
  state.film_breath.enabled = false;
  state.print_options.exposure = 0.7f;
  state.print_options.tonal_contrast.value = 12.0f;
  state.print_options.color_head.yellow.value = 9.0f;
  AnimationRecord::advance(state, 3.0);
  EXPECT_EQ(state.print_options.exposure, 0.0f);
  EXPECT_EQ(state.print_options.tonal_contrast.value, 0.0f);
  EXPECT_EQ(state.print_options.color_head.yellow.value, 0.0f);

  // Print on, breath off: the user's values stay (the curves are weighted by 0).
  state.print_options.enabled = true;
  state.print_options.exposure = 0.7f;
  state.print_options.tonal_contrast.value = 12.0f;
  AnimationRecord::advance(state, 4.0);
  EXPECT_EQ(state.print_options.exposure, 0.7f);
  EXPECT_EQ(state.print_options.tonal_contrast.value, 12.0f);
}

// The curves of one instance start their cycles on frames of their own: frame 0, where a host
// shows a still, already breathes, and the breath stays within its amplitudes.
TEST(Animation, BreathAtFrameZeroIsAwayFromRestAndWithinItsAmplitudes) {
  State state;
  state.print_options.enabled = false;
  state.film_breath.enabled = true;
  state.film_breath.exposure.impact.value = 40.0f;
  state.film_breath.contrast.impact.value = 40.0f;
  state.film_breath.color.impact.value = 60.0f;
  for (const double t : {0.0, 1.0, 17.0, 250.5}) {
    const State s = animated(state, t);
    const auto& b = s.film_breath;
    const auto& head = s.print_options.color_head;
    EXPECT_LE(std::fabs(s.print_options.exposure), b.exposure.impact.mapped());
    EXPECT_LE(std::fabs(s.print_options.tonal_contrast.value), b.contrast.impact.mapped());
    for (float v : {head.yellow.value, head.magenta.value, head.cyan.value})
      EXPECT_LE(std::fabs(v), b.color.impact.mapped());
    if (t == 0.0) {
      int at_rest = 0;
      for (float v : {s.print_options.exposure, s.print_options.tonal_contrast.value, head.yellow.value,
                      head.magenta.value, head.cyan.value})
        at_rest += v == 0.0f;
      EXPECT_LE(at_rest, 1);
    }
  }

  // Breath off with the print off: the print is back at rest, exactly.
  State off = state;
  off.film_breath.enabled = false;
  AnimationRecord::advance(off, 5.0);
  EXPECT_EQ(off.print_options.exposure, 0.0f);
  EXPECT_EQ(off.print_options.tonal_contrast.value, 0.0f);
  EXPECT_EQ(off.print_options.color_head, State{}.print_options.color_head);
}

TEST(Animation, DamageAmountsAtPeriodOneAreFullAndOtherwiseFollowTheirKindsCurve) {
  State state;
  state.film_damage.enabled = true;
  state.film_damage.amount_jitter = true;
  state.film_damage.period = 1;
  ASSERT_GE(state.film_damage.get_damage_types().size(), 2u);
  for (auto kind : state.film_damage.get_damage_types()) {
    kind.amount_factor = 0.3f;
    state.film_damage.set_damage_type(kind);
  }
  for (const auto& kind : animated(state, 2.0).film_damage.get_damage_types()) EXPECT_EQ(kind.amount_factor, 1.0f);

  state.film_damage.period = 3;
  int differ = 0;
  for (int t = 0; t < 12; ++t) {
    const auto kinds = animated(state, t).film_damage.get_damage_types();
    for (const auto& kind : kinds) {
      EXPECT_GE(kind.amount_factor, 0.01f);
      EXPECT_LE(kind.amount_factor, 1.0f);
    }
    differ += kinds[0].amount_factor != kinds[1].amount_factor;
  }
  EXPECT_GT(differ, 3);  // each kind has a curve of its own
}

// Hosts reuse a frame of an effect that says its output is constant over a still: the answer
// must follow what really changes with the frame time.
TEST(FrameVarying, FollowsWhatChangesWithTheFrameTime) {
  struct Case {
    const char* what;
    void (*set)(State&);
    bool varies;
  };
  const Case cases[] = {
      {"nothing on", [](State&) {}, false},
      {"grain", [](State& s) { s.grain_options.available = s.grain_options.enabled = true; }, true},
      {"breath", [](State& s) { s.film_breath.available = s.film_breath.enabled = true; }, true},
      {"weave", [](State& s) { s.gate_weave.available = s.gate_weave.enabled = true; }, true},
      {"damage", [](State& s) { s.film_damage.available = s.film_damage.enabled = true; }, true},
      {"frozen damage",
       [](State& s) {
         s.film_damage.available = s.film_damage.enabled = true;
         s.film_damage.freeze = true;
       },
       false},
      {"static gate",
       [](State& s) {
         s.overscan.available = s.overscan.enabled = true;
         s.overscan.static_gate = true;
       },
       false},
      {"changing gate",
       [](State& s) {
         s.overscan.available = s.overscan.enabled = true;
         s.overscan.static_gate = false;
       },
       true},
  };
  for (const Case& c : cases) {
    State state = test::unavailable_state();
    c.set(state);
    EXPECT_EQ(processor::Film::varies_over_time(state), c.varies) << c.what;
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
