// Weight lists and merged taps of the blurs, checked against the worked numbers of the design
// and against a direct double-precision evaluation of the two curves.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "gpu/BlurWeights.h"

namespace tessaran {
namespace {

// Accumulates in double starting from 0.0, so the sum of a float list is not rounded to float at
// each step.
double sum(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(FastBlurTaps, WorkedExamplesOfTheGaussianKind) {
  {
    // A radius of 1.3 leaves a single merged tap, and it carries the whole 0.5 that every merged
    // list sums to.
    auto taps = make_fast_blur_taps(1.3f, 0);
    ASSERT_EQ(taps.samples, 1);
    EXPECT_FLOAT_EQ(taps.scale, 1.0f);
    EXPECT_NEAR(taps.weights[0], 0.5f, 1e-6);
    EXPECT_NEAR(taps.offsets[0], 0.34565f, 1e-4);
  }
  {
    auto taps = make_fast_blur_taps(2.0f, 0);
    ASSERT_EQ(taps.samples, 2);
    EXPECT_NEAR(taps.weights[0], 0.452718f, 1e-5);
    EXPECT_NEAR(taps.weights[1], 0.047282f, 1e-5);
    EXPECT_NEAR(taps.offsets[0], 0.532615f, 1e-5);
    EXPECT_NEAR(taps.offsets[1], 2.056652f, 1e-5);
  }
  // The list is built at radius / √2, so 10 / √2 gives 31 weights and radius 10 gives 8 taps. The
  // pairs 31 → 8, 11 → 3 and 59 → 15 checked here and in BSplineKind all fit (n + 1) / 4.
  EXPECT_EQ(make_fast_blur_list(10.0f / std::sqrt(2.0f), 0).size(), 31u);
  EXPECT_EQ(make_fast_blur_taps(10.0f, 0).samples, 8);
  EXPECT_FLOAT_EQ(make_fast_blur_taps(10.0f, 0).scale, 1.0f);
}

TEST(FastBlurTaps, WideRadiiRunAtReducedResolution) {
  struct Case {
    float radius;
    float scale;
    int samples;
  };
  // 24 still runs at full resolution with 17 taps. 25 doubles the scale and drops to 9 taps, and
  // 50 quadruples it.
  for (const Case& c : {Case{24.0f, 1.0f, 17}, Case{25.0f, 2.0f, 9}, Case{50.0f, 4.0f, 9}}) {
    auto taps = make_fast_blur_taps(c.radius, 0);
    EXPECT_FLOAT_EQ(taps.scale, c.scale) << c.radius;
    EXPECT_EQ(taps.samples, c.samples) << c.radius;
  }
  // 25 / 2 and 50 / 4 are both 12.5, so the two radii reduce to one list and their weights and
  // offsets match exactly.
  auto a = make_fast_blur_taps(25.0f, 0), b = make_fast_blur_taps(50.0f, 0);
  EXPECT_EQ(a.weights, b.weights);
  EXPECT_EQ(a.offsets, b.offsets);
}

TEST(FastBlurTaps, BSplineKind) {
  EXPECT_EQ(make_fast_blur_list(1.3f / std::sqrt(2.0f), 1).size(), 11u);
  EXPECT_EQ(make_fast_blur_taps(1.3f, 1).samples, 3);
  EXPECT_EQ(make_fast_blur_list(10.0f / std::sqrt(2.0f), 1).size(), 59u);
  EXPECT_EQ(make_fast_blur_taps(10.0f, 1).samples, 15);
}

TEST(FastBlurTaps, MergedWeightsSumToHalfAndZeroIsIdentity) {
  // Both kinds are checked, from sub-pixel radii to radii past the point where the scale grows.
  for (float r : {0.5f, 1.3f, 2.0f, 7.0f, 10.0f, 24.0f, 33.0f, 80.0f}) {
    for (int kind : {0, 1}) {
      EXPECT_NEAR(sum(make_fast_blur_taps(r, kind).weights), 0.5, 1e-5) << r << " " << kind;
    }
  }
  // Zero, negative, NaN and infinite radii all give the identity tap: weight 0.5 at offset 0 and
  // full scale.
  for (float r : {0.0f, -3.0f, NAN, INFINITY}) {
    auto taps = make_fast_blur_taps(r, 0);
    ASSERT_EQ(taps.samples, 1);
    EXPECT_FLOAT_EQ(taps.weights[0], 0.5f);
    EXPECT_FLOAT_EQ(taps.offsets[0], 0.0f);
    EXPECT_FLOAT_EQ(taps.scale, 1.0f);
  }
}

TEST(BlurWeights, GaussianMatchesTheCurve) {
  auto w = make_gaussian_weights(9, 1.7f);
  ASSERT_EQ(w.size(), 9u);
  double total = 0;
  // The reference samples the curve at the nine integer points -4..4 in double precision and
  // normalises by their total.
  for (int i = 0; i < 9; ++i) total += std::exp(-0.5 * std::pow((i - 4) / 1.7, 2));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w[i], std::exp(-0.5 * std::pow((i - 4) / 1.7, 2)) / total, 1e-6);
}

TEST(BlurWeights, BSplineOfAmountOne) {
  auto w = make_bspline_weights(1.0f);
  ASSERT_EQ(w.size(), 15u);  // a0 = 2, a = 2, c = 7
  // Only the centre and its two neighbours are nonzero, and they are normalised by the sum of
  // those three.
  const double total = 0.125 + 1.3333334 + 0.125;
  for (int d = -7; d <= 7; ++d) {
    const double expected = d == 0 ? 1.3333334 / total : (std::abs(d) == 1 ? 0.125 / total : 0.0);
    EXPECT_NEAR(w[d + 7], expected, 1e-6) << d;
  }
  // Amount 0 gives the one-weight list [1]. Amount 31 gives 59 weights, the same length the
  // B-spline kind of radius 10 produced above.
  EXPECT_EQ(make_bspline_weights(0.0f), std::vector<float>{1.0f});
  EXPECT_EQ(make_bspline_weights(31.0f).size(), 59u);
  EXPECT_NEAR(sum(make_bspline_weights(5.5f)), 1.0, 1e-5);
}

TEST(BlurWeights, GaussianBlurChannelLists) {
  std::vector<float> list;
  // The return value is the resolution factor: 1 for radii up to 10 here, with 23 weights at 10
  // and 7 at 2.
  EXPECT_FLOAT_EQ(gaussian_blur_weights(10.0f, 0.001f, list), 1.0f);
  EXPECT_EQ(list.size(), 23u);
  EXPECT_FLOAT_EQ(gaussian_blur_weights(2.0f, 0.001f, list), 1.0f);
  EXPECT_EQ(list.size(), 7u);
  // Radius 40 is halved twice to 10: the same list on a buffer a quarter the size.
  EXPECT_FLOAT_EQ(gaussian_blur_weights(40.0f, 0.001f, list), 0.25f);
  EXPECT_EQ(list.size(), 23u);
  // Radius 0 leaves the list empty, yet the factor is still 1.
  EXPECT_FLOAT_EQ(gaussian_blur_weights(0.0f, 0.001f, list), 1.0f);
  EXPECT_TRUE(list.empty());
  // A tail of 0 or 1 cannot size a list: it is clamped instead of running away.
  for (float accuracy : {0.0f, 1.0f, -1.0f}) {
    gaussian_blur_weights(3.0f, accuracy, list);
    // The bound of 200 only proves the size is finite. The sum shows the list is still normalised.
    EXPECT_LT(list.size(), 200u);
    EXPECT_NEAR(sum(list), 1.0, 1e-5);
  }
}

}  // namespace
}  // namespace tessaran
