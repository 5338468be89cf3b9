// The vector sin and cos of the grain kernels (GrainMath.cl) against the host's double-precision
// values, over the argument ranges the grain noise uses and beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// The four results of the probe per argument, index i of each matching argument i.
struct SinCos {
  std::vector<float> sin, cos, sin_only, fract;
};

// The probe writes four output arrays, taken in this order as sin, cos, the sin-only result and
// the fraction.
SinCos device_sincos(const std::vector<float>& x) {
  auto out = test::run_strip_probe("kernel_probe_grain_sincos", x, 4);
  return {std::move(out[0]), std::move(out[1]), std::move(out[2]), std::move(out[3])};
}

using test::ulp_error;

struct Case {
  const char* what;
  std::function<std::vector<float>()> arguments;
  double max_ulp;  // 2 where our reduction and polynomials serve; the library's bound where it takes over
};

// Gives count values from lo to hi with both ends included, in steps of (hi - lo) / (count - 1);
// count must be at least 2, since 1 divides by zero. For spaced(-1, 1, 16) the step is 2/15.
std::vector<float> spaced(float lo, float hi, int count) {
  std::vector<float> x(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = lo + (hi - lo) * static_cast<float>(i) / (count - 1);
  return x;
}

TEST(GrainMath, SinAndCosAreWithinTheirBoundOverEveryRange) {
  const float half_pi = 1.57079632679489661923f;
  const Case cases[] = {
      {"reduced interval [-pi/4, pi/4]", [] { return spaced(-0.785398f, 0.785398f, 1024); }, 2.0},
      {"rotation angles of the scan grain", [] { return spaced(-2.0f, 8.0f, 2048); }, 2.0},
      {"hash arguments up to the range's edge",
       [] {
         // A fixed seed keeps the random arguments the same on every run.
         std::mt19937 engine(7);
         std::uniform_real_distribution<float> d(-16384.0f, 16384.0f);
         std::vector<float> x(8192);
         for (float& v : x) v = d(engine);
         // Both ends of the range and the float just below 16384 are always covered.
         x[0] = 16384.0f, x[1] = -16384.0f, x[2] = std::nextafter(16384.0f, 0.0f);
         return x;
       },
       2.0},
      {"next to multiples of pi/2, where the reduction cancels",
       [half_pi] {
         std::vector<float> x;
         // k runs over 1601 multiples of pi/2; each one adds itself and its three float neighbours
         // on each side, 7 values, so 11207 in all.
         for (int k = -10400; k <= 10400; k += 13) {
           const float m = static_cast<float>(k) * half_pi;
           float below = m, above = m;
           x.push_back(m);
           for (int s = 0; s < 3; ++s) {
             below = std::nextafter(below, -1e9f);
             above = std::nextafter(above, 1e9f);
             x.push_back(below);
             x.push_back(above);
           }
         }
         while (x.size() % 16) x.push_back(0.0f);
         return x;
       },
       2.0},
      // One lane past the range sends its whole strip to the library (at most 4 ulp).
      {"strips with one lane beyond the range",
       [] {
         std::vector<float> x = spaced(-3.0f, 3.0f, 64);
         // The 64 arguments form four groups of 16, and each group gets one lane beyond the range:
         // index 5 in the first, 25 in the second, 32 in the third and 63 in the fourth.
         x[5] = 16385.0f, x[16 + 9] = -1.0e5f, x[32] = 3.0e7f, x[63] = 1.0e30f;
         return x;
       },
       4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> x = c.arguments();
    const SinCos r = device_sincos(x);
    double worst_sin = 0.0, worst_cos = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double xd = x[i];
      // The host's double sin and cos of the same float argument serve as the exact reference.
      worst_sin = std::max(worst_sin, ulp_error(r.sin[i], std::sin(xd)));
      worst_cos = std::max(worst_cos, ulp_error(r.cos[i], std::cos(xd)));
      // Both device paths must give the same sin bit for bit, not just within the bound.
      ASSERT_EQ(r.sin_only[i], r.sin[i]) << "grain_fast_sin16 and grain_fast_sincos16 differ at " << x[i];
    }
    EXPECT_LE(worst_sin, c.max_ulp);
    EXPECT_LE(worst_cos, c.max_ulp);
  }
}

// The 16 arguments make a single group, so the finite lanes share it with the NaN and the two
// infinities and are held to the 4 ulp bound.
TEST(GrainMath, NonFiniteLanesGiveNaNAndLeaveTheOthersCorrect) {
  std::vector<float> x = spaced(-1.0f, 1.0f, 16);
  x[3] = std::numeric_limits<float>::quiet_NaN();
  x[7] = std::numeric_limits<float>::infinity();
  x[11] = -std::numeric_limits<float>::infinity();
  const SinCos r = device_sincos(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i])) {
      EXPECT_TRUE(std::isnan(r.sin[i]) && std::isnan(r.cos[i])) << "lane " << i;
    } else {
      EXPECT_LE(ulp_error(r.sin[i], std::sin(static_cast<double>(x[i]))), 4.0) << "lane " << i;
      EXPECT_LE(ulp_error(r.cos[i], std::cos(static_cast<double>(x[i]))), 4.0) << "lane " << i;
    }
  }
}

// The fraction the hashes take of sin(...) * 43758.5453 is exact below 2^22 in magnitude, on
// both sides of zero, at integers and just beside them.
TEST(GrainMath, FractionOfHashValuesIsExact) {
  // Both zeros, halves, values just below 2^22 such as 4194303.5, neighbours of plus and minus 1,
  // and a tiny negative; 16 fixed values and 1008 random ones make 1024.
  std::vector<float> x = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 43758.5453f, -43758.5453f, 4194303.5f, -4194303.5f,
                          std::nextafter(1.0f, 0.0f), std::nextafter(-1.0f, 0.0f), -1e-30f, 3.0f, -3.0f, 59718.2f};
  std::mt19937 engine(11);
  std::uniform_real_distribution<float> d(-60000.0f, 60000.0f);
  for (int i = 0; i < 1008; ++i) x.push_back(d(engine));
  const SinCos r = device_sincos(x);
  // The reference is computed in float, so the device must round the same way: for -1e-30, 1 -
  // 1e-30 rounds to exactly 1.0f.
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(r.fract[i], x[i] - std::floor(x[i])) << "at " << x[i];
}

}  // namespace
}  // namespace tessaran
