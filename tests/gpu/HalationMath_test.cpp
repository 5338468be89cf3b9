// The vector log2 and exp2 of the halation kernels (HalationMath.cl) against the host's
// double-precision values, over the ranges the blurs' scale and the layer pass's powers use
// and beyond them, and their special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

struct HalationResults {
  std::vector<float> log2, exp2;
};

HalationResults halation_math(std::vector<float> x) {
  x.resize((x.size() + 15) / 16 * 16, 1.0f);
  auto out = test::run_strip_probe("kernel_probe_halation_math", x, 2);
  return {std::move(out[0]), std::move(out[1])};
}

using test::ulp_error;

// Arguments spread log-uniformly (log2) or uniformly (exp2) over a range, with its ends.
std::vector<float> spread(float lo, float hi, bool logarithmic, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<float> x{lo, hi};
  for (int i = 0; i < count; ++i) {
    const double t = u(random);
    x.push_back(static_cast<float>(logarithmic ? lo * std::pow(static_cast<double>(hi) / lo, t) : lo + (hi - lo) * t));
  }
  return x;
}

// log2 is held to an absolute bound of about one float spacing at its largest result in the
// range (measured: about half of that): near 1 the result is small and held to the argument's
// precision, which is what (log2 x + 1) / slope of the blurs' way back and the powers'
// exponents take.
TEST(HalationMath, Log2IsWithinItsBoundOverEveryRange) {
  struct Case {
    const char* what;
    float lo, hi;
    double max_abs;
  } cases[] = {
      {"the blurs' scale, exp2 of -1 to 20", 0.5f, 1048576.0f, 2e-6},
      {"light levels 0 to 1", 1e-6f, 1.0f, 2e-6},
      {"around 1", 0.9f, 1.1f, 6e-8},
      {"bright light", 1.0f, 65504.0f, 2e-6},
      {"half-float denormals", 5.96e-8f, 6.1e-5f, 2e-6},
      {"float denormals", 1.4e-45f, 1.17e-38f, 1.6e-5},
      {"the float range", 1e-37f, 3e38f, 1.6e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto x = spread(c.lo, c.hi, true, 4000, 5);
    const auto r = halation_math(x);
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double exact = std::log2(static_cast<double>(x[i]));
      worst = std::max(worst, std::fabs(r.log2[i] - exact));
    }
    EXPECT_LT(worst, c.max_abs);
  }
}

// exp2 is held to two float spacings of its result (measured: below one).
TEST(HalationMath, Exp2IsWithinItsBoundOverEveryRange) {
  struct Case {
    const char* what;
    float lo, hi;
  } cases[] = {
      {"the blurs' scale", -1.0f, 20.0f},
      {"powers of light below 1", -40.0f, 0.0f},
      {"around 0", -0.01f, 0.01f},
      {"powers of bright light", 0.0f, 40.0f},
      {"normal results", -125.9f, 127.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto x = spread(c.lo, c.hi, false, 4000, 6);
    const auto r = halation_math(x);
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
      worst = std::max(worst, ulp_error(r.exp2[i], std::exp2(static_cast<double>(x[i]))));
    EXPECT_LT(worst, 2.0);
  }
}

// The values the stage relies on: log2 of 0 is -inf and exp2 of -inf is 0, so a power of 0
// (a negative light level counts as 0) is 0; exact powers of two; infinities and NaN pass.
TEST(HalationMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, log2, exp2;
  } cases[] = {
      {0.0f, -inf, 1.0f},       {1.0f, 0.0f, 2.0f},        {2.0f, 1.0f, 4.0f},         {0.5f, -1.0f, std::sqrt(2.0f)},
      {-1.0f, nan, 0.5f},       {-inf, nan, 0.0f},         {inf, inf, inf},            {nan, nan, nan},
      {-130.0f, nan, 0.0f},     {128.0f, 7.0f, inf},       {1024.0f, 10.0f, inf},      {0x1p-149f, -149.0f, 1.0f},
      {-126.0f, nan, 0x1p-126f}, {127.0f, std::log2(127.0f), 0x1p127f},
  };
  std::vector<float> x;
  for (const auto& c : cases) x.push_back(c.x);
  const auto r = halation_math(x);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::Message() << "x = " << c.x);
    for (const auto& [got, want] : {std::pair{r.log2[i], c.log2}, std::pair{r.exp2[i], c.exp2}}) {
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << got;
      else if (std::isinf(want) || want == 0.0f)
        EXPECT_EQ(got, want);
      else
        EXPECT_LE(ulp_error(got, want), 2.0) << got << " against " << want;
    }
  }
}

}  // namespace
}  // namespace tessaran
