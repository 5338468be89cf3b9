// The film-grain noise itself: the strip sine its hashes and rotations use, and the grain
// texture the generator fills against a host model of the same noise built on the exact sine.
// The noise hashes the last bits of its sines, so the device and the host agree in distribution,
// not texel by texel: the checks are statistical.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/support/FrameworkTest.h"
#include "gpu/KernelSource.h"
#include "gpu/opencl/Program.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// ---- The strip sine ------------------------------------------------------------------------

// Runs grain_sincos16, grain_sin16 and the library's sin over the values, in the film grain's
// own program text and build options.
struct SineResults {
  std::vector<float> sin, cos, sin_only, library;
};

SineResults run_strip_sine(const std::vector<float>& x) {
  const ProgramSource* stage = stage_program_for("kernel_film_grain_generator");
  EXPECT_NE(stage, nullptr);
  if (!stage) return {};
  const std::string text = stage->text + R"(
__kernel void grain_sine_probe(__global const float* x, __global float* s, __global float* c,
                               __global float* s_only, __global float* lib) {
  const int i = get_global_id(0);
  const float16 v = vload16(i, x);
  float16 a, b;
  grain_sincos16(v, &a, &b);
  vstore16(a, i, s);
  vstore16(b, i, c);
  vstore16(grain_sin16(v), i, s_only);
  vstore16(sin(v), i, lib);
})";
  cl_command_queue queue = gpu_queue();
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
  const char* source = text.c_str();
  const std::size_t length = text.size();
  cl_int status = CL_SUCCESS;
  cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &status);
  const std::string options = opencl::build_options_for(device);
  status = clBuildProgram(program, 1, &device, options.c_str(), nullptr, nullptr);
  EXPECT_EQ(status, CL_SUCCESS);
  cl_kernel kernel = clCreateKernel(program, "grain_sine_probe", &status);
  EXPECT_EQ(status, CL_SUCCESS);

  const std::size_t bytes = x.size() * sizeof(float);
  std::vector<float> in = x;
  cl_mem buffers[5];
  buffers[0] = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, in.data(), &status);
  for (int i = 1; i < 5; ++i) buffers[i] = clCreateBuffer(context, CL_MEM_WRITE_ONLY, bytes, nullptr, &status);
  for (cl_uint i = 0; i < 5; ++i) clSetKernelArg(kernel, i, sizeof(cl_mem), &buffers[i]);
  const std::size_t global = x.size() / 16;
  EXPECT_EQ(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
  SineResults out;
  std::vector<float>* targets[4] = {&out.sin, &out.cos, &out.sin_only, &out.library};
  for (int i = 0; i < 4; ++i) {
    targets[i]->resize(x.size());
    clEnqueueReadBuffer(queue, buffers[i + 1], CL_TRUE, 0, bytes, targets[i]->data(), 0, nullptr, nullptr);
  }
  for (cl_mem b : buffers) clReleaseMemObject(b);
  clReleaseKernel(kernel);
  clReleaseProgram(program);
  return out;
}

// Error in units of the last place of the exact value.
double ulp_error(float got, double exact) {
  if (exact == 0.0) return got == 0.0f ? 0.0 : std::numeric_limits<double>::infinity();
  const double ulp = std::ldexp(1.0, std::ilogb(static_cast<float>(exact)) - 23);
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

// Within its range the strip sine is as close to the exact sine as the library's (both within
// 2 ulp; the hashes amplify the last bit, so a sloppier sine would still look random but would no
// longer be the formula's); sin alone and sincos agree; beyond the range, or for a lane that is
// not a number, the whole strip takes the library's values.
TEST(GrainSine, StripSineIsWithinTwoUlpInItsRangeAndTheLibrarysBeyond) {
  struct Case {
    const char* name;
    float lo, hi;
  };
  const Case cases[] = {
      {"rotation angles", -8.0f, 8.0f},
      {"corner hashes", -200.0f, 200.0f},
      {"cell key hashes", -2000.0f, 2000.0f},
      {"the whole range", -16384.0f, 16384.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x = test::random_floats(1 << 18, 7, c.lo, c.hi);
    // Near multiples of pi / 2 the reduction cancels most bits.
    const double step = std::max(1.0, std::floor(c.hi / 1.5707963267948966 / 64.0));
    for (int k = 0; k < 64; ++k)
      x[static_cast<std::size_t>(k)] = static_cast<float>(k * step * 1.5707963267948966);
    const SineResults r = run_strip_sine(x);
    ASSERT_EQ(r.sin.size(), x.size());
    double worst_sin = 0.0, worst_cos = 0.0, worst_library = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double exact_sin = std::sin(static_cast<double>(x[i])), exact_cos = std::cos(static_cast<double>(x[i]));
      worst_sin = std::max(worst_sin, ulp_error(r.sin[i], exact_sin));
      worst_cos = std::max(worst_cos, ulp_error(r.cos[i], exact_cos));
      worst_library = std::max(worst_library, ulp_error(r.library[i], exact_sin));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(r.sin_only[i]), std::bit_cast<std::uint32_t>(r.sin[i])) << x[i];
    }
    EXPECT_LE(worst_sin, 2.0);
    EXPECT_LE(worst_cos, 2.0);
    EXPECT_LE(worst_library, 2.0);
  }

  // One lane out of range or not a number: its strip is the library's, bit for bit.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> x = test::random_floats(16 * 6, 3, -3.0f, 3.0f);
  const float odd_lanes[] = {1.0e5f, -3.0e7f, nan, inf, -inf};
  for (std::size_t k = 0; k < std::size(odd_lanes); ++k) x[16 * k + 5] = odd_lanes[k];
  const SineResults r = run_strip_sine(x);
  ASSERT_EQ(r.sin.size(), x.size());
  for (std::size_t i = 0; i < 16 * std::size(odd_lanes); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.sin[i]), std::bit_cast<std::uint32_t>(r.library[i])) << x[i];
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.sin_only[i]), std::bit_cast<std::uint32_t>(r.library[i])) << x[i];
  }
  // The last strip has only ordinary lanes and stays on the strip sine.
  for (std::size_t i = 16 * std::size(odd_lanes); i < x.size(); ++i)
    EXPECT_LE(ulp_error(r.sin[i], std::sin(static_cast<double>(x[i]))), 2.0) << x[i];
}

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
      const float angle = o_.is_clustered != 0 ? snoise_x(t1, px, t1, py, t1) * o_.rotation
                                               : angles[static_cast<std::size_t>(channel)] * o_.rotation * o_.scale;
      const float ax = (2.0f * px - 1.0f) * aspect, ay = 2.0f * py - 1.0f;
      const float c = std::cos(angle), s = std::sin(angle);
      return std::array<float, 2>{((ax * c - ay * s) / aspect * 0.5f + 0.5f) * mx, ((ay * c + ax * s) * 0.5f + 0.5f) * my};
    };
    const auto p = at(0);
    const float g1 = layer(p, 0.0f, t1, unit), g2 = layer(p, 1.0f, t2, unit);
    const float g = g1 + (g2 - g1) * luma_;
    if (o_.colored == 0) return {g + 0.5f, g + 0.5f, g + 0.5f};
    const float gg = g + (layer(at(1), 1.0f, t1, unit) - g) * o_.color;
    const float gb = g + (layer(at(2), 2.0f, t1, unit) - g) * o_.color;
    return {g + 0.5f, gg + 0.5f, gb + 0.5f};
  }

 private:
  static float fract(float v) { return v - std::floor(v); }
  static std::uint32_t mix(std::uint32_t v) {
    v += v << 10;
    v ^= v >> 6;
    v += v << 3;
    v ^= v >> 11;
    v += v << 15;
    return v;
  }
  static float random(float x, float y, float z, float w) {
    const std::uint32_t h = std::bit_cast<std::uint32_t>(x) ^ mix(std::bit_cast<std::uint32_t>(y)) ^
                            mix(std::bit_cast<std::uint32_t>(z)) ^ mix(std::bit_cast<std::uint32_t>(w));
    return std::bit_cast<float>((mix(h) & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
  }
  static float snoise_x(float t, float x, float y, float z, float w) {
    const float r = random(x, y, z, w), d = t - r;
    const float q = random(r + d * (t * x), r + d * (t * y), r + d * (t * z), r + d * (t * w));
    return std::floor(fract(0.5f * q) * 7.0f) * q - 1.0f;
  }
  static float rnm(float tx, float ty, float t) {
    return static_cast<float>(std::sin(static_cast<double>((tx + t) * 12.9898f + (ty + t) * 78.233f))) * 43758.5453f;
  }
  static float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }
  static float layer(const std::array<float, 2>& p, float z_layer, float t, float unit) {
    const float flx = std::floor(p[0]), fly = std::floor(p[1]);
    const float fx = p[0] - flx, fy = p[1] - fly;
    const float ix = unit * flx + 0.5f * unit, iy = unit * fly + 0.5f * unit;
    const float z = unit * z_layer + 0.5f * unit;
    auto key = [&](float cx, float cy) { return 2.0f * fract(1.3647f * rnm(cx, cy, t)) - 1.0f; };
    auto corner = [&](float k, float dx, float dy) {
      const float n = rnm(k, z, t);
      return ((2.0f * fract(n) - 1.0f) * 4.0f - 1.0f) * dx + ((2.0f * fract(1.2154f * n) - 1.0f) * 4.0f - 1.0f) * dy;
    };
    const float n00 = corner(key(ix, iy), fx, fy), n10 = corner(key(ix + unit, iy), fx - 1.0f, fy);
    const float n01 = corner(key(ix, iy + unit), fx, fy - 1.0f);
    const float n11 = corner(key(ix + unit, iy + unit), fx - 1.0f, fy - 1.0f);
    const float ux = fade(fx), uy = fade(fy);
    const float a = n00 + (n10 - n00) * ux, b = n01 + (n11 - n01) * ux;
    return a + (b - a) * uy;
  }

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
// Tolerances: a few standard errors for ~2.4e5 texels (more where neighbours are correlated).
TEST(GrainGenerator, TextureMatchesAHostModelOfTheNoiseInDistribution) {
  struct Case {
    const char* name;
    GrainGeneratorOptions options;
    double tolerance;
  };
  GrainGeneratorOptions stage = make_grain_generator_options(State().grain_options);
  GrainGeneratorOptions directional = stage;
  directional.is_clustered = 0;
  directional.cluster_size = 6.0f;
  directional.rotation = 0.35f;
  const Case cases[] = {{"the stage's options", stage, 0.01}, {"coarse rotated lattice", directional, 0.03}};
  constexpr std::uint64_t w = 653, h = 367;  // no multiple of the strip
  constexpr float level = 0.5f;
  const float luma = level * (0.2125f + 0.7154f + 0.0721f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureDesc canvas;
    canvas.width = w;
    canvas.height = h;
    auto grain = TextureHolder::Make(gpu_queue(), grain_canvas_image_desc(canvas));
    constexpr float timer = 0.4f;
    FilmGrainGenerator generator(gpu_queue(), c.options, test::make_flat(w, h, level, level, level), grain, w);
    generator.set_timer(timer);
    generator.process();
    const auto device = test::read_grain_canvas(grain, w, h);
    std::vector<float> host(w * h * 4, 1.0f);
    const HostGrain model(c.options, w, h, luma, timer);
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) {
        const auto t = model.texel(x, y);
        for (std::size_t k = 0; k < 3; ++k) host[(y * w + x) * 4 + k] = t[k];
      }
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("channel " + std::to_string(k));
      const auto d = test::channel(device, k), m = test::channel(host, k);
      const PlaneStats sd = plane_stats(d, w, h), sm = plane_stats(m, w, h);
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
