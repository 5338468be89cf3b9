// The halation and bloom mixer: its join pass over every row of its truth table on synthetic
// layers, and the mixer as a stage against the two glow stages run alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/FilmBloom.h"
#include "framework/FilmHalation.h"
#include "framework/FilmHalationBloomMixer.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

struct Row {
  bool halation, bloom, bloom_mask, halation_mask;
  // c: source, h: halation layer, b: bloom layer.
  std::function<float(float c, float h, float b)> expected;
};

// Rows with "any" in a column appear once for each value of it.
const Row kTable[] = {
    {true, true, true, true, [](float c, float h, float b) { return std::max(h - c, b); }},
    {true, true, true, false, [](float, float, float b) { return b; }},
    {true, true, false, true, [](float c, float h, float) { return h - c; }},
    {true, true, false, false, [](float, float h, float b) { return h + b; }},
    {true, false, true, true, [](float c, float h, float) { return h - c; }},
    {true, false, false, true, [](float c, float h, float) { return h - c; }},
    {true, false, true, false, [](float, float h, float) { return h; }},
    {true, false, false, false, [](float, float h, float) { return h; }},
    {false, true, true, true, [](float, float, float b) { return b; }},
    {false, true, true, false, [](float, float, float b) { return b; }},
    {false, true, false, true, [](float c, float, float b) { return b + c; }},
    {false, true, false, false, [](float c, float, float b) { return b + c; }},
    {false, false, true, true, [](float c, float, float) { return c; }},
    {false, false, true, false, [](float c, float, float) { return c; }},
    {false, false, false, true, [](float c, float, float) { return c; }},
    {false, false, false, false, [](float c, float, float) { return c; }},
};

TEST(HalationBloomMixer, JoinFollowsEveryRowOfItsTable) {
  const int w = 12, h = 6;
  // Values outside 0..1 on every side: the join clamps nothing.
  const auto c = test::random_frame(w, h, 41, -0.5f, 2.0f);
  const auto hl = test::random_frame(w, h, 42, -0.5f, 3.0f);
  const auto bl = test::random_frame(w, h, 43, -0.5f, 2.0f);
  auto tc = test::make_texture(c, w, h), th = test::make_texture(hl, w, h), tb = test::make_texture(bl, w, h);
  for (const auto& row : kTable) {
    SCOPED_TRACE(testing::Message() << "halation " << row.halation << " bloom " << row.bloom << " bloom mask "
                                    << row.bloom_mask << " halation mask " << row.halation_mask);
    auto out = test::make_empty(w, h);
    Kernel(gpu_queue(), "kernel_halation_bloom_mixer", tc, out, [&](CommandEncoder& e) {
      e.bind_texture(tb, 2);
      e.bind_texture(th, 3);
      e.bind_value(static_cast<std::uint32_t>(row.bloom), 4);
      e.bind_value(static_cast<std::uint32_t>(row.halation), 5);
      e.bind_value(static_cast<std::uint32_t>(row.bloom_mask), 6);
      e.bind_value(static_cast<std::uint32_t>(row.halation_mask), 7);
    }).process();
    const auto got = test::read_pixels(out);
    for (std::size_t i = 0; i < got.size(); i += 4) {
      for (int k = 0; k < 3; ++k) ASSERT_FLOAT_EQ(got[i + k], row.expected(c[i + k], hl[i + k], bl[i + k])) << i;
      ASSERT_EQ(got[i + 3], c[i + 3]);
    }
  }
}

std::vector<float> lit_mixer_frame(int w, int h) {
  auto pixels = test::random_frame(w, h, 44, 0.05f, 0.5f);
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = w / 3; x < w / 2; ++x) {
      float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = 2.5f;
      p[1] = 2.0f;
      p[2] = 1.5f;
    }
  return pixels;
}

template <class Stage>
std::vector<float> run_mixer(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  Stage stage(gpu_queue(), state);
  stage.process(test::make_texture(pixels, w, h), destination);
  return test::read_pixels(destination);
}

State glow_state(bool halation, bool bloom) {
  State state;
  state.halation_options.enabled = halation;
  state.bloom_options.enabled = bloom;
  state.halation_options.basic_size = 40.0f;
  state.bloom_options.basic_size = 40.0f;
  return state;
}

TEST(HalationBloomMixer, EachGlowAloneMatchesItsOwnStage) {
  const int w = 64, h = 40;
  const auto pixels = lit_mixer_frame(w, h);
  // Halation alone: the layer keeps the source's precision, so the mixer gives the stage's
  // result exactly.
  EXPECT_EQ(run_mixer<HalationBloomMixer>(glow_state(true, false), pixels, w, h),
            run_mixer<HalationKernel>(glow_state(true, false), pixels, w, h));
  // Bloom alone: the glow comes through a half-float layer.
  const auto mixed = run_mixer<HalationBloomMixer>(glow_state(false, true), pixels, w, h);
  const auto alone = run_mixer<FilmBloomKernel>(glow_state(false, true), pixels, w, h);
  for (std::size_t i = 0; i < mixed.size(); ++i) ASSERT_NEAR(mixed[i], alone[i], 1e-3f * (1.0f + alone[i])) << i;
  // Both off: the frame as it came.
  EXPECT_EQ(run_mixer<HalationBloomMixer>(glow_state(false, false), pixels, w, h), pixels);
}

TEST(HalationBloomMixer, BothGlowsAddAndTheHalationMaskViewHidesTheBloom) {
  const int w = 64, h = 40;
  const auto pixels = lit_mixer_frame(w, h);
  const auto halation = run_mixer<HalationKernel>(glow_state(true, false), pixels, w, h);
  State bloom_state = glow_state(false, true);
  bloom_state.bloom_options.mask_view.mode = true;
  const auto glow = run_mixer<FilmBloomKernel>(bloom_state, pixels, w, h);

  const auto both = run_mixer<HalationBloomMixer>(glow_state(true, true), pixels, w, h);
  bool above_one = false;
  for (std::size_t i = 0; i < both.size(); ++i) {
    if (i % 4 == 3) continue;
    ASSERT_NEAR(both[i], halation[i] + glow[i], 1e-3f * (1.0f + both[i])) << i;
    above_one |= both[i] > 1.0f;
  }
  EXPECT_TRUE(above_one);

  // The user's halation mask view reaches the join, never the halation stage: the added
  // halation light alone, unclamped, and no bloom.
  State masked = glow_state(true, true);
  masked.halation_options.mask_view.mode = true;
  const auto view = run_mixer<HalationBloomMixer>(masked, pixels, w, h);
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (i % 4 == 3) continue;
    ASSERT_FLOAT_EQ(view[i], halation[i] - pixels[i]) << i;
  }
}

}  // namespace
}  // namespace tessaran
