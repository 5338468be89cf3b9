// Non-finite source values: the film chain's finite copy of the host frame, and a frame with
// NaN and infinities through every stage of the engine staying finite with the damage local.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/FiniteSource.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case becomes one texel with its value in all four channels, so the frame is one row of n
// texels. The row goes through FiniteSource once into a float destination and once into a
// half-float one.
TEST(FiniteSource, NonFiniteBecomesZeroAndFiniteValuesKeepToTheHalfFloatRange) {
  struct Case {
    float in, out;
  } cases[] = {{kNaN, 0.0f},           {-kNaN, 0.0f},        {kInf, 0.0f},           {-kInf, 0.0f},
               {1e30f, 65504.0f},      {-1e30f, -65504.0f},  {65504.0f, 65504.0f},   {70000.0f, 65504.0f},
               {0.0f, 0.0f},           {0.5f, 0.5f},         {-0.25f, -0.25f},       {1.2345678f, 1.2345678f},
               {65503.5f, 65503.5f},   {-3.0e-3f, -3.0e-3f}, {4096.125f, 4096.125f}, {1e-20f, 1e-20f}};
  const int n = static_cast<int>(std::size(cases));
  std::vector<float> pixels;
  for (const auto& c : cases) pixels.insert(pixels.end(), {c.in, c.in, c.in, c.in});
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    SCOPED_TRACE(format == TextureDesc::rgba32float ? "float" : "half");
    auto destination = test::make_empty(n, 1, format);
    FiniteSource(gpu_queue(), test::make_texture(pixels, n, 1), destination).process();
    const auto out = test::read_pixels(destination);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 4; ++c) {
        // Texel i, channel c sits at i * 4 + c; for case 2, channel 1 that is 9.
        const float got = out[static_cast<std::size_t>(i) * 4 + c];
        ASSERT_TRUE(std::isfinite(got)) << cases[i].in;
        if (format == TextureDesc::rgba32float) {
          // A float destination must match exactly, so 70000 becomes 65504 and 1e-20 stays 1e-20.
          EXPECT_EQ(got, cases[i].out) << cases[i].in;
        } else {
          // Half floats round; the limit itself is a half float.
          EXPECT_NEAR(got, cases[i].out, std::fabs(cases[i].out) * 1e-3f + 1e-4f) << cases[i].in;
        }
      }
    }
  }
}

// Pixels at `bad` get NaN, +inf and -inf in turn, one channel each.
std::vector<float> spoiled(std::vector<float> pixels, int w, const std::vector<std::pair<int, int>>& bad) {
  // The k-th bad pixel gets channel c from values[(k + c) % 3]. The first gets NaN, +inf, -inf,
  // NaN and the second gets +inf, -inf, NaN, +inf. `pixels` is taken by value, so the caller's
  // frame is left clean.
  const float values[] = {kNaN, kInf, -kInf};
  int k = 0;
  for (const auto& [x, y] : bad) {
    // Row-major RGBA: for (20, 20) in a frame 96 wide the texel starts at (20 * 96 + 20) * 4 =
    // 7760.
    float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
    for (int c = 0; c < 4; ++c) p[c] = values[(k + c) % 3];
    ++k;
  }
  return pixels;
}

// Every section of the engine made and switched on (grain drawn the same way for both frames).
State every_section() {
  // Starts from the default State and switches each named section on. It also gives halation,
  // bloom and CA reduction the same basic_size.
  State state;
  state.input.enabled = true;
  state.input.wb.temperature.value = 20.0f;
  state.input.ca_reduction.enabled = true;
  state.film_compression.enabled = true;
  state.halation_options.enabled = true;
  state.bloom_options.enabled = true;
  state.vignette_options.enabled = true;
  state.grain_options.enabled = true;
  state.print_options.enabled = true;
  state.film.enabled = true;
  state.expand.enabled = true;
  state.film_breath.enabled = true;
  state.halation_options.basic_size = 40.0f;
  state.bloom_options.basic_size = 40.0f;
  state.input.ca_reduction.basic_size = 40.0f;
  return state;
}

// Runs each state on a clean frame and on the same frame with three spoiled pixels. The spoiled
// run must be finite everywhere. Outside a square of 24 texels each way around every bad pixel, it
// must match the clean run within 1e-4.
TEST(FiniteSource, ABadPixelStaysLocalThroughTheFilmChain) {
  const int w = 96, h = 64;
  const auto clean = test::random_frame(w, h, 81, 0.05f, 0.9f);
  const std::vector<std::pair<int, int>> bad = {{20, 20}, {21, 20}, {70, 40}};
  const auto dirty = spoiled(clean, w, bad);
  struct Case {
    const char* name;
    State state;
  } cases[] = {{"default sections", State{}}, {"every section", every_section()}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.state.grain_options.enabled = false;  // grain is drawn anew each run; its locality is below
    auto run = [&](const std::vector<float>& pixels) {
      auto destination = test::make_empty(w, h);
      processor::Film(gpu_queue(), c.state).process(test::make_texture(pixels, w, h), destination, false);
      return test::read_pixels(destination);
    };
    // Both runs use the same state and a fresh Film, so any difference comes from the spoiled
    // pixels alone.
    const auto from_clean = run(clean), from_dirty = run(dirty);
    std::size_t far = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool near = false;
        // A texel is near when it lies within 24 texels of some bad pixel along both axes. (0, 50)
        // is 30 rows below (20, 20) and far from the others, so it counts as far.
        for (const auto& [bx, by] : bad) near = near || (std::abs(x - bx) <= 24 && std::abs(y - by) <= 24);
        for (int ch = 0; ch < 4; ++ch) {
          const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4 + ch;
          ASSERT_TRUE(std::isfinite(from_dirty[i])) << x << "," << y << " channel " << ch;
          if (!near) {
            ASSERT_NEAR(from_dirty[i], from_clean[i], 1e-4) << x << "," << y << " channel " << ch;
            ++far;
          }
        }
      }
    // Keeps the comparison from passing with nothing compared, which would happen if every texel
    // lay within a near square.
    EXPECT_GT(far, 0u);
  }
}

// With grain on, the output changes from run to run, so only finiteness is checked, not locality.
TEST(FiniteSource, GrainedFrameWithBadPixelsIsFiniteEverywhere) {
  const int w = 96, h = 54;
  // (95, 53) is the frame's bottom-right texel, so a corner pixel is spoiled as well as interior
  // ones.
  const auto dirty = spoiled(test::random_frame(w, h, 82, 0.05f, 0.9f), w, {{10, 10}, {50, 30}, {95, 53}});
  State state = every_section();
  // The canvas is scaled to the frame height: for h = 54 it is 5200 * 54 / 1080 = 260 by 3100 * 54
  // / 1080 = 155.
  state.grain_options.canvas_size.width = 5200.0f * h / 1080.0f;
  state.grain_options.canvas_size.height = 3100.0f * h / 1080.0f;
  auto destination = test::make_empty(w, h);
  processor::Film(gpu_queue(), state).process(test::make_texture(dirty, w, h), destination, false);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
}

// No stage makes a non-finite value of finite ones: the extremes the finite copy lets through
// (the half-float limit either way, zero, tiny and negative values) through every section.
TEST(FiniteSource, ExtremeFiniteValuesStayFiniteThroughEverySection) {
  const int w = 64, h = 48;
  auto pixels = test::random_frame(w, h, 83, 0.05f, 0.9f);
  const float extremes[] = {65504.0f, -65504.0f, 0.0f, -1e-30f, 1e-30f, -0.5f, 1000.0f, -3.0f};
  // Rows 8 to 38 step 3 and columns 4 to 59 step 5 give 11 × 12 = 132 texels set to extreme
  // values.
  for (int y = 8; y < 40; y += 3)
    for (int x = 4; x < 60; x += 5) {
      float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      // The channel's value cycles through the eight extremes. Texel (4, 8), channel 0 takes index
      // 12 % 8 = 4, which is 1e-30.
      for (int c = 0; c < 4; ++c) p[c] = extremes[(x + y + c) % std::size(extremes)];
    }
  State state = every_section();
  state.grain_options.canvas_size.width = 5200.0f * h / 1080.0f;
  state.grain_options.canvas_size.height = 3100.0f * h / 1080.0f;
  for (const bool grain : {false, true}) {
    SCOPED_TRACE(grain ? "with grain" : "without grain");
    state.grain_options.enabled = grain;
    auto destination = test::make_empty(w, h);
    processor::Film(gpu_queue(), state).process(test::make_texture(pixels, w, h), destination, false);
    const auto out = test::read_pixels(destination);
    // The message turns the flat index back into a texel: i = 1000 is texel 250, which is x = 250
    // % 64 = 58, y = 250 / 64 = 3.
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i / 4 % w << "," << i / 4 / w;
  }
}

}  // namespace
}  // namespace tessaran
