#include "common/RandomTimeCurve.h"

#include <climits>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace tessaran {
namespace {

std::vector<float> steps(RandomTimeCurve& curve, int n) {
  std::vector<float> values;
  for (int i = 0; i < n; ++i) values.push_back(curve.next());
  return values;
}

TEST(RandomTimeCurve, PeriodOneGivesOneFreshKeyPerStep) {
  RandomTimeCurve curve(0.0f, 1.0f, 0.5f, 1, 4, false);
  const auto v = steps(curve, 9);
  EXPECT_EQ(v[0], 0.5f);
  for (int i = 1; i < 4; ++i) {
    EXPECT_GE(v[i], 0.0f);
    EXPECT_LT(v[i], 1.0f);
  }
  EXPECT_NE(v[1], v[2]);
  EXPECT_EQ(v[4], 0.5f);  // the fifth step starts the next cycle
  EXPECT_EQ(v[8], 0.5f);
  EXPECT_NE(v[5], v[1]);  // with a table of its own
}

TEST(RandomTimeCurve, LongerPeriodInterpolatesBetweenKeys) {
  // Keys at steps 0 (initial), 4 and 8; the last key is only approached.
  RandomTimeCurve curve(2.0f, 3.0f, 0.0f, 4, 2, false);
  const auto v = steps(curve, 9);
  const float k1 = v[4];
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_GE(k1, 2.0f);
  EXPECT_LT(k1, 3.0f);
  for (int n = 1; n < 4; ++n) EXPECT_NEAR(v[n], k1 * n / 4.0f, 1e-6f) << n;
  const float k2 = k1 + (v[5] - k1) * 4.0f;
  EXPECT_GE(k2, 2.0f - 1e-5f);
  EXPECT_LT(k2, 3.0f + 1e-5f);
  for (int n = 5; n < 8; ++n) EXPECT_NEAR(v[n], k1 + (k2 - k1) * (n - 4) / 4.0f, 1e-5f) << n;
  EXPECT_EQ(v[8], 0.0f);
}

TEST(RandomTimeCurve, OnlyChangedParametersRestartTheCycle) {
  // Keys come from [2, 3) and the initial value is 0, so a restart shows as 0.
  struct Case {
    const char* label;
    float min, max;
    int period, segments;
    bool random_step;
    bool restarts;
  };
  const Case cases[] = {
      {"unchanged", 2, 3, 1, 24, false, false}, {"new maximum", 2, 3.5f, 1, 24, false, true},
      {"new minimum", 2.5f, 3, 1, 24, false, true}, {"new period", 2, 3, 2, 24, false, true},
      {"new segments", 2, 3, 1, 12, false, true}, {"random step", 2, 3, 1, 24, true, true},
  };
  for (const Case& c : cases) {
    RandomTimeCurve curve(2.0f, 3.0f, 0.0f, 1, 24, false);
    steps(curve, 3);
    curve.update(c.min, c.max, c.period, c.segments, c.random_step);
    EXPECT_EQ(curve.next() == 0.0f, c.restarts) << c.label;
  }
  // The short forms mean period 1 and 24 segments without random step.
  RandomTimeCurve curve(2.0f, 3.0f, 0.0f, 1, 24, false);
  steps(curve, 3);
  curve.update(2.0f, 3.0f);
  EXPECT_NE(curve.next(), 0.0f);
  curve.update(2.0f, 3.0f, 1, 24);
  EXPECT_NE(curve.next(), 0.0f);
  EXPECT_EQ(curve.get_min(), 2.0f);
  EXPECT_EQ(curve.get_max(), 3.0f);
}

TEST(RandomTimeCurve, ValuesStayWithinTheRange) {
  struct Case {
    float min, max, initial;
    int period, segments;
    bool random_step;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 1, 24, false},  {-1.0f, 1.0f, 0.0f, 3, 24, false}, {-0.5f, 1.3f, 1.0f, 1, 24, true},
      {-0.5f, 1.3f, 1.0f, 5, 24, true},  {-0.5f, 1.3f, 1.0f, 13, 7, true},  {0.9f, 1.1f, 1.0f, 64, 3, true},
      {5.0f, 5.0f, 5.0f, 4, 4, true},    {1.0f, -1.0f, 0.0f, 3, 5, true},
  };
  for (const Case& c : cases) {
    RandomTimeCurve curve(c.min, c.max, c.initial, c.period, c.segments, c.random_step);
    const float lo = std::min(c.min, c.max);
    const float hi = std::max(c.min, c.max);
    for (int i = 0; i < 20000; ++i) {
      const float v = curve.next();
      ASSERT_GE(v, lo) << "period " << c.period << " step " << i;
      ASSERT_LE(v, hi) << "period " << c.period << " step " << i;
    }
  }
  RandomTimeCurve flat(0.25f, 0.25f, 0.0f, 2, 3, false);
  const auto v = steps(flat, 6);
  EXPECT_EQ(v[2], 0.25f);
  EXPECT_EQ(v[4], 0.25f);
}

TEST(RandomTimeCurve, PeriodAndSegmentsOutOfRangeAreHeldToUsableValues) {
  // 0 and negative values behave as 1.
  for (const auto& [period, segments] : {std::pair{0, 4}, std::pair{-3, 4}}) {
    RandomTimeCurve curve(2.0f, 3.0f, 0.0f, period, segments, false);
    const auto v = steps(curve, 5);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_GE(v[1], 2.0f);
    EXPECT_EQ(v[4], 0.0f) << period;
  }
  for (int segments : {0, -1, INT_MIN}) {
    RandomTimeCurve curve(2.0f, 3.0f, 0.0f, 3, segments, false);
    const auto v = steps(curve, 7);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_GT(v[1], 0.0f);
    EXPECT_EQ(v[3], 0.0f) << segments;  // one segment of three steps per cycle
    EXPECT_EQ(v[6], 0.0f) << segments;
  }
  // The same through update, where a preset can set them at any time.
  RandomTimeCurve curve(-0.5f, 1.3f, 1.0f, 3, 24, true);
  for (const auto& [period, segments] : {std::pair{0, 0}, std::pair{0, 24}, std::pair{3, 0}, std::pair{-7, -7},
                                         std::pair{INT_MAX, INT_MAX}, std::pair{INT_MAX, 1}, std::pair{1, INT_MAX}}) {
    for (bool random_step : {false, true}) {
      curve.update(-0.5f, 1.3f, period, segments, random_step);
      for (int i = 0; i < 50; ++i) {
        const float v = curve.next();
        ASSERT_GE(v, -0.5f);
        ASSERT_LE(v, 1.3f);
      }
    }
  }
  RandomTimeCurve huge(0.0f, 1.0f, 0.5f, INT_MAX, INT_MAX, false);
  EXPECT_EQ(huge.next(), 0.5f);
}

TEST(RandomTimeCurve, CurvesDrawTheirOwnValues) {
  RandomTimeCurve a(0.0f, 1.0f, 0.5f, 1, 24, false);
  RandomTimeCurve b(0.0f, 1.0f, 0.5f, 1, 24, false);
  EXPECT_NE(steps(a, 24), steps(b, 24));
}

TEST(RandomTimeCurve, CurvesStepConcurrently) {
  // Host threads step the curves of their own instances at once (sharing the generator), and
  // may step one curve together.
  RandomTimeCurve shared(-1.0f, 1.0f, 0.0f, 2, 24, true);
  std::vector<std::thread> threads;
  std::vector<int> out_of_range(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      RandomTimeCurve own(-1.0f, 1.0f, 0.0f, 1 + t, 24, t % 2 == 0);
      for (int i = 0; i < 20000; ++i) {
        const float a = own.next();
        const float b = shared.next();
        if (i % 1000 == 0) own.update(-1.0f, 1.0f, 1 + (t + i) % 5, 24, t % 2 == 0);
        out_of_range[t] += (a < -1.0f || a > 1.0f) + (b < -1.0f || b > 1.0f);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(out_of_range[t], 0) << t;
}

}  // namespace
}  // namespace tessaran
