#include "common/RandomTimeCurve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tessaran {
namespace {

constexpr std::uint32_t kSeed = 1234;
constexpr std::uint64_t kCurve = 77;

// Values of frames first..first + n - 1, evaluated in that order.
std::vector<float> frames(const RandomTimeCurve& curve, std::int64_t first, int n, std::uint32_t seed = kSeed,
                          std::uint64_t id = kCurve) {
  std::vector<float> values;
  for (int i = 0; i < n; ++i) values.push_back(curve.at(seed, id, static_cast<double>(first + i)));
  return values;
}

TEST(RandomTimeCurve, AFrameIsTheSameWhateverWasEvaluatedBeforeItAndOnWhichThread) {
  // A host renders out of order, in parallel and in several processes: every order must give
  // the frame the same value, for the plain and the jittered walk.
  for (const bool random_step : {false, true}) {
    const RandomTimeCurve curve(-1.0f, 1.0f, 0.0f, 3, 8, random_step);
    const std::vector<float> forward = frames(curve, -30, 120);
    std::vector<int> order(120);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<float> shuffled(120);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // A curve of its own per thread, as a new instance per frame would have.
        const RandomTimeCurve own(-1.0f, 1.0f, 0.0f, 3, 8, random_step);
        for (std::size_t i = static_cast<std::size_t>(t); i < order.size(); i += 4)
          shuffled[static_cast<std::size_t>(order[i])] = own.at(kSeed, kCurve, order[i] - 30);
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shuffled, forward) << "random step " << random_step;
  }
}

TEST(RandomTimeCurve, CyclesStartAtTheInitialValueAndEndThereWithoutAJump) {
  // Period 4, 3 segments: keys every 4 frames, a cycle of 12 frames from the initial value
  // back to it; the frames between keys lie on the straight line between them.
  const RandomTimeCurve curve(2.0f, 3.0f, 0.5f, 4, 3, false);
  const std::int64_t start = curve.cycle_start(kSeed, kCurve);
  ASSERT_GE(start, 0);
  ASSERT_LT(start, 12);
  for (std::int64_t cycle = -2; cycle < 3; ++cycle) {
    const std::int64_t first = start + cycle * 12;
    const std::vector<float> v = frames(curve, first, 13);
    EXPECT_EQ(v[0], 0.5f) << cycle;
    EXPECT_EQ(v[12], 0.5f) << cycle;  // the next cycle's start
    for (int key : {4, 8}) {
      EXPECT_GE(v[static_cast<std::size_t>(key)], 2.0f);
      EXPECT_LT(v[static_cast<std::size_t>(key)], 3.0f);
    }
    for (int n = 0; n < 12; ++n) {
      const int k = n / 4 * 4;
      const float a = v[static_cast<std::size_t>(k)], b = v[static_cast<std::size_t>(k + 4)];
      EXPECT_NEAR(v[static_cast<std::size_t>(n)], a + (b - a) * static_cast<float>(n - k) / 4.0f, 1e-6f) << n;
    }
  }
  // Every cycle draws keys of its own.
  EXPECT_NE(curve.at(kSeed, kCurve, static_cast<double>(start + 4)),
            curve.at(kSeed, kCurve, static_cast<double>(start + 16)));
}

TEST(RandomTimeCurve, PeriodOneGivesAFreshKeyEveryFrame) {
  const RandomTimeCurve curve(0.0f, 1.0f, 0.5f, 1, 4, false);
  const std::int64_t start = curve.cycle_start(kSeed, kCurve);
  const std::vector<float> v = frames(curve, start, 9);
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[4], 0.5f);
  EXPECT_EQ(v[8], 0.5f);
  for (int i : {1, 2, 3, 5, 6, 7}) {
    EXPECT_GE(v[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_LT(v[static_cast<std::size_t>(i)], 1.0f);
  }
  EXPECT_NE(v[1], v[2]);
  EXPECT_NE(v[1], v[5]);
}

TEST(RandomTimeCurve, SmoothFromFrameToFrameAndContinuousBetweenFrames) {
  // Amplitude 1, period 6: a frame-to-frame step never exceeds the distance between two keys
  // over a period, and fractional times lie on the line between the neighbouring frames (fields,
  // retimed clips, motion blur), converging on them.
  const RandomTimeCurve curve(-1.0f, 1.0f, 0.0f, 6, 10, false);
  float largest = 0.0f;
  for (int f = -100; f < 300; ++f) {
    const float a = curve.at(kSeed, kCurve, f), b = curve.at(kSeed, kCurve, f + 1);
    largest = std::max(largest, std::fabs(b - a));
    for (const double frac : {0.25, 0.5, 0.75}) {
      const float v = curve.at(kSeed, kCurve, f + frac);
      EXPECT_NEAR(v, a + (b - a) * static_cast<float>(frac), 1e-6f) << f << "+" << frac;
    }
    EXPECT_NEAR(curve.at(kSeed, kCurve, f + 1e-9), a, 1e-6f);
    EXPECT_NEAR(curve.at(kSeed, kCurve, f + 1 - 1e-9), b, 1e-6f);
  }
  EXPECT_LE(largest, 2.0f / 6.0f + 1e-6f);
  EXPECT_GT(largest, 0.05f);
}

TEST(RandomTimeCurve, SeedsAndCurvesGiveTheirOwnMotion) {
  const RandomTimeCurve curve(-1.0f, 1.0f, 0.0f, 2, 24, false);
  const auto base = frames(curve, 0, 48);
  EXPECT_EQ(frames(curve, 0, 48), base);
  EXPECT_NE(frames(curve, 0, 48, kSeed + 1), base);
  EXPECT_NE(frames(curve, 0, 48, kSeed, kCurve + 1), base);
  // Their cycles start on different frames, so a frame 0 is not at rest for every curve.
  int at_rest = 0;
  for (std::uint64_t id = 0; id < 20; ++id) at_rest += curve.at(kSeed, id, 0.0) == 0.0f;
  EXPECT_LT(at_rest, 5);
}

TEST(RandomTimeCurve, ValuesStayWithinTheRangeForEveryWalk) {
  struct Case {
    float min, max, initial;
    std::int32_t period, segments;
    bool random_step;
  };
  const Case cases[] = {{-0.5f, 1.3f, 1.0f, 3, 24, true}, {-0.5f, 1.3f, 1.0f, 7, 5, true},
                        {-0.3f, 0.3f, 0.0f, 3, 24, false}, {0.3f, -0.3f, 0.0f, 1, 2, false},
                        {0.25f, 0.25f, 0.25f, 5, 5, true}};
  for (const Case& c : cases) {
    const RandomTimeCurve curve(c.min, c.max, c.initial, c.period, c.segments, c.random_step);
    const float lo = std::min({c.min, c.max, c.initial}), hi = std::max({c.min, c.max, c.initial});
    for (double t = -200.0; t < 400.0; t += 0.5) {
      const float v = curve.at(kSeed, kCurve, t);
      ASSERT_GE(v, lo) << t;
      ASSERT_LE(v, hi) << t;
    }
  }
}

TEST(RandomTimeCurve, TheJitteredWalkMovesAndRestartsEachCycle) {
  const RandomTimeCurve curve(-0.5f, 1.3f, 1.0f, 3, 8, true);
  const std::int64_t start = curve.cycle_start(kSeed, kCurve);
  const auto v = frames(curve, start, 49);
  for (int cycle = 0; cycle < 3; ++cycle) EXPECT_EQ(v[static_cast<std::size_t>(cycle * 24)], 1.0f) << cycle;
  int moved = 0;
  for (std::size_t i = 1; i < v.size(); ++i) moved += v[i] != v[i - 1];
  EXPECT_GT(moved, 30);
}

TEST(RandomTimeCurve, PeriodAndSegmentsOutOfRangeAreHeldToUsableValues) {
  // Presets can carry any int: 0 and negative values behave as 1, huge ones stay finite.
  for (const std::int32_t bad : {0, -5, INT_MIN}) {
    const RandomTimeCurve curve(2.0f, 3.0f, 0.0f, bad, bad, false);
    EXPECT_EQ(curve.period(), 1);
    EXPECT_EQ(curve.segments(), 1);
    EXPECT_EQ(curve.at(kSeed, kCurve, 5.0), 0.0f);  // one frame per cycle: always the start
  }
  const RandomTimeCurve huge(-1.0f, 1.0f, 0.0f, INT_MAX, INT_MAX, true);
  for (const double t : {0.0, 1e6, -1e12, 1e300}) {
    const float v = huge.at(kSeed, kCurve, t);
    EXPECT_TRUE(std::isfinite(v)) << t;
  }
  EXPECT_TRUE(std::isfinite(huge.at(kSeed, kCurve, std::nan(""))));
}

}  // namespace
}  // namespace tessaran
