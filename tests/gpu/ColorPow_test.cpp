// The vector log2 (halation_log2 of HalationMath.cl) and the powers of the colour conversions
// (tsrn_pow16 of ColorUtils.cl) against the host's double-precision values: the sRGB curve's and
// Lab's powers over the values they take and beyond, and the special values they rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {


struct Results {
  std::vector<float> log2;
  std::vector<std::vector<float>> powers;  // 2.4, 1 / 2.4, 1 / 3
  std::vector<std::vector<float>> normal_powers;  // the same through tsrn_pow16_normal
};

// As the device takes them, in float.
const double kExponents[] = {2.4f, 1 / 2.4f, 1 / 3.0f};

Results device_math(std::vector<float> x) {
  x.resize((x.size() + 15) / 16 * 16, 1.0f);
  auto out = test::run_strip_probe("kernel_probe_color_pow", x, 7);
  return {std::move(out[0]),
          {std::move(out[1]), std::move(out[2]), std::move(out[3])},
          {std::move(out[4]), std::move(out[5]), std::move(out[6])}};
}

// Arguments spread log-uniformly over [lo, hi], with its ends.
std::vector<float> spread(float lo, float hi, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<float> x{lo, hi};
  for (int i = 0; i < count; ++i)
    x.push_back(static_cast<float>(lo * std::pow(static_cast<double>(hi) / lo, u(random))));
  return x;
}

// log2 within about one float spacing of its largest result in the range (near 1, where the
// result is small, within the argument's precision). A power is 2^y with y = e log2 x, whose
// float spacing grows with |y|: it is held to two spacings of y (2^-22 |y|, at least 2^-21)
// as a relative error, float accuracy for the colour values near 1 and far below a half-float
// step everywhere.
double power_bound(double exact) { return 0x1p-22 * std::max(std::fabs(std::log2(exact)), 2.0); }

TEST(ColorPow, Log2AndPowersAreWithinTheirBounds) {
  struct Case {
    const char* what;
    float lo, hi;
    double log2_abs;
  } cases[] = {
      {"colour values 0 to 1", 1e-6f, 1.0f, 2e-6},
      {"around 1, both mantissa halves", 0.9f, 1.1f, 6e-8},
      {"over-range colours", 1.0f, 64.0f, 1e-6},
      {"half-float denormals", 5.96e-8f, 6.1e-5f, 2e-6},
      {"float denormals", 1.4e-45f, 1.17e-38f, 1.6e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto x = spread(c.lo, c.hi, 4000, 7);
    const auto r = device_math(x);
    double worst_log2 = 0.0, worst_power = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double v = x[i];
      worst_log2 = std::max(worst_log2, std::fabs(r.log2[i] - std::log2(v)));
      for (std::size_t k = 0; k < std::size(kExponents); ++k) {
        const double exact = std::pow(v, kExponents[k]);
        // exp2 flushes results below 2^-126 to 0; the conversions never use such powers.
        if (exact < 0x1p-120) continue;
        worst_power = std::max(worst_power, std::fabs(r.powers[k][i] - exact) / exact / power_bound(exact));
      }
    }
    EXPECT_LT(worst_log2, c.log2_abs);
    EXPECT_LT(worst_power, 1.0);
    // The colour curves' power leaves out only the special lanes: on positive normal
    // arguments it is the same power, bit for bit.
    if (c.lo < 1.17549435e-38f) continue;
    for (std::size_t k = 0; k < std::size(kExponents); ++k)
      for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(r.normal_powers[k][i], r.powers[k][i]) << "x = " << x[i] << ", exponent " << kExponents[k];
  }
}

// 0 gives log2 -inf and so powers 0 (black stays black through the sRGB curve and Lab); 1 and
// exact powers of two give exact logs, and their cube roots are within a few float spacings
// (the float denormal's within the bound above);
// infinities and NaN pass; negative lanes give NaN (the conversions select them away).
TEST(ColorPow, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, log2, cube_root;
  } cases[] = {
      {0.0f, -inf, 0.0f}, {1.0f, 0.0f, 1.0f},  {8.0f, 3.0f, 2.0f},
      {0.125f, -3.0f, 0.5f}, {inf, inf, inf}, {-1.0f, nan, nan},
      {nan, nan, nan},    {0x1p-149f, -149.0f, std::cbrt(0x1p-149f)},
  };
  std::vector<float> x;
  for (const auto& c : cases) x.push_back(c.x);
  const auto r = device_math(x);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::Message() << "x = " << c.x);
    if (std::isnan(c.log2))
      EXPECT_TRUE(std::isnan(r.log2[i])) << r.log2[i];
    else
      EXPECT_EQ(r.log2[i], c.log2);
    const float root = r.powers[2][i];
    if (std::isnan(c.cube_root))
      EXPECT_TRUE(std::isnan(root)) << root;
    else if (std::isinf(c.cube_root) || c.cube_root == 0.0f)
      EXPECT_EQ(root, c.cube_root);
    else
      EXPECT_LE(std::fabs(root - c.cube_root) / c.cube_root, power_bound(c.cube_root))
          << root << " against " << c.cube_root;
  }
}

}  // namespace
}  // namespace tessaran
