// The film-grain noise itself: the grain texture the generator fills against a host model of the
// same noise built on the exact sine (the strip sine is checked in tests/gpu/GrainMath_test.cpp).
// The noise hashes the last bits of its sines, so the device and the host agree in distribution,
// not texel by texel: the checks are statistical.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/support/FrameworkTest.h"
#include "framework/support/GrainHostNoise.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// ---- The grain texture against a host model ----------------------------------------------------

// The generator's noise written out once on the host, with the exact sine rounded to float.
class HostGrain {
 public:
  HostGrain(const GrainGeneratorOptions& o, std::uint64_t w, std::uint64_t h, float luma, float timer)
      : o_(o), w_(w), h_(h), luma_(luma), timer_(timer) {}

  std::array<float, 3> texel(std::uint64_t x, std::uint64_t y) const {
    const float width = static_cast<float>(w_) * o_.scale, height = static_cast<float>(h_) * o_.scale;
    const float aspect = width / height;
    const float px = static_cast<float>(x) / width, py = static_cast<float>(y) / height;
    const float mx = width / o_.cluster_size / o_.scale, my = height / o_.cluster_size / o_.scale;
    const float unit = 1.0f / 256.0f / o_.cluster_size;
    const float t1 = timer_, t2 = timer_ / 2.0f;
    const std::array<float, 3> angles =
        o_.is_clustered != 0 ? std::array<float, 3>{} : std::array<float, 3>{1.425f, 3.892f, 5.835f};
    auto at = [&](int channel) {
      const float angle = o_.is_clustered != 0 ? test::grain_host::snoise_x(t1, px, t1, py, t1) * o_.rotation
                                               : angles[static_cast<std::size_t>(channel)] * o_.rotation * o_.scale;
      const float ax = (2.0f * px - 1.0f) * aspect, ay = 2.0f * py - 1.0f;
      const float c = std::cos(angle), s = std::sin(angle);
      return std::array<float, 2>{((ax * c - ay * s) / aspect * 0.5f + 0.5f) * mx, ((ay * c + ax * s) * 0.5f + 0.5f) * my};
    };
    const auto p = at(0);
    const float g1 = test::grain_host::layer(p[0], p[1], 0.0f, t1, unit), g2 = test::grain_host::layer(p[0], p[1], 1.0f, t2, unit);
    const float g = g1 + (g2 - g1) * luma_;
    if (o_.colored == 0) return {g + 0.5f, g + 0.5f, g + 0.5f};
    const auto p1 = at(1), p2 = at(2);
    const float gg = g + (test::grain_host::layer(p1[0], p1[1], 1.0f, t1, unit) - g) * o_.color;
    const float gb = g + (test::grain_host::layer(p2[0], p2[1], 2.0f, t1, unit) - g) * o_.color;
    return {g + 0.5f, gg + 0.5f, gb + 0.5f};
  }

 private:
  GrainGeneratorOptions o_;
  std::uint64_t w_, h_;
  float luma_, timer_;
};

// The statistics of one channel plane that would show a fault of the noise: its distribution,
// and its correlation with neighbours along the rows, columns and both diagonals, near and a
// few texels away (the lattice's rotation), and at one strip's distance (a strip boundary the
// kernel got wrong).
struct Lag {
  long dx, dy;
};
constexpr Lag kLags[] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {3, 3}, {3, -3}, {16, 0}};

struct PlaneStats {
  double mean, sd;
  std::vector<double> lags;  // correlation at each of kLags
};

double lag_correlation(const std::vector<double>& v, std::uint64_t w, std::uint64_t h, Lag lag, double mean,
                       double sd) {
  double sum = 0.0;
  std::size_t n = 0;
  for (long y = std::max(0L, -lag.dy); y < static_cast<long>(h) - std::max(0L, lag.dy); ++y)
    for (long x = std::max(0L, -lag.dx); x < static_cast<long>(w) - std::max(0L, lag.dx); ++x) {
      sum += (v[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] - mean) *
             (v[static_cast<std::size_t>(y + lag.dy) * w + static_cast<std::size_t>(x + lag.dx)] - mean);
      ++n;
    }
  return sum / static_cast<double>(n) / (sd * sd);
}

PlaneStats plane_stats(const std::vector<double>& v, std::uint64_t w, std::uint64_t h) {
  PlaneStats s{test::mean(v), test::stddev(v), {}};
  for (const Lag& lag : kLags) s.lags.push_back(lag_correlation(v, w, h, lag, s.mean, s.sd));
  return s;
}

// Largest distance between the two samples' cumulative distributions (two-sample Kolmogorov-Smirnov).
double distribution_distance(std::vector<double> a, std::vector<double> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  double worst = 0.0;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const double v = std::min(a[i], b[j]);
    while (i < a.size() && a[i] <= v) ++i;
    while (j < b.size() && b[j] <= v) ++j;
    worst = std::max(worst, std::fabs(static_cast<double>(i) / a.size() - static_cast<double>(j) / b.size()));
  }
  return worst;
}

// The generator's texture and the host model agree in every statistic above and in the
// correlation between channels. The cases: the stage's own options (white grain: each texel's
// rotation is its own), and per-channel fixed rotations with a coarse lattice, whose grain is
// smooth and directional, so a wrong rotation or lattice shows in the neighbour correlations.
// The device hashes the lattice corners on integers where the model takes the sine of their
// float coordinates: another draw of the same noise. Tolerances: a few standard errors for
// ~2.4e5 texels; the coarse lattice has few independent cells in a canvas, so its statistics are
// taken over the canvases of four timers (stacked).
TEST(GrainGenerator, TextureMatchesAHostModelOfTheNoiseInDistribution) {
  struct Case {
    const char* name;
    GrainGeneratorOptions options;
    double tolerance;
    std::vector<float> timers;
  };
  GrainGeneratorOptions stage = make_grain_generator_options(State().grain_options);
  GrainGeneratorOptions directional = stage;
  directional.is_clustered = 0;
  directional.cluster_size = 6.0f;
  directional.rotation = 0.35f;
  const Case cases[] = {{"the stage's options", stage, 0.01, {0.4f}},
                        {"coarse rotated lattice", directional, 0.03, {0.4f, 0.15f, 0.65f, 0.9f}}};
  constexpr std::uint64_t w = 653, h = 367;  // no multiple of the strip
  constexpr float level = 0.5f;
  const float luma = level * (0.2125f + 0.7154f + 0.0721f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GrainCanvasSampling sampling = whole_grain_canvas(w, h);
    const std::uint64_t sw = w, rows = h * c.timers.size();
    std::vector<float> device, host;
    for (float timer : c.timers) {
      auto grain = MemoryHolder::Make(gpu_queue(), nullptr, grain_canvas_length(sampling));
      FilmGrainGenerator generator(gpu_queue(), c.options, test::make_flat(w, h, level, level, level), grain,
                                   sampling);
      generator.set_timer(timer);
      generator.process();
      const auto canvas = test::read_grain_canvas(grain, sw, h);
      device.insert(device.end(), canvas.begin(), canvas.end());
      const HostGrain model(c.options, w, h, luma, timer);
      for (std::uint64_t y = 0; y < h; ++y)
        for (std::uint64_t x = 0; x < sw; ++x) {
          const auto t = model.texel(x, y);
          host.insert(host.end(), {t[0], t[1], t[2], 1.0f});
        }
    }
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("channel " + std::to_string(k));
      const auto d = test::channel(device, k), m = test::channel(host, k);
      const PlaneStats sd = plane_stats(d, sw, rows), sm = plane_stats(m, sw, rows);
      EXPECT_NEAR(sd.mean, sm.mean, c.tolerance * sm.sd);
      EXPECT_NEAR(sd.sd, sm.sd, c.tolerance * sm.sd);
      for (std::size_t i = 0; i < std::size(kLags); ++i)
        EXPECT_NEAR(sd.lags[i], sm.lags[i], c.tolerance) << "lag " << kLags[i].dx << ", " << kLags[i].dy;
      EXPECT_LT(distribution_distance(d, m), c.tolerance);
      const auto d_next = test::channel(device, (k + 1) % 3), m_next = test::channel(host, (k + 1) % 3);
      EXPECT_NEAR(test::correlation(d, d_next), test::correlation(m, m_next), c.tolerance);
    }
  }
}

}  // namespace
}  // namespace tessaran
