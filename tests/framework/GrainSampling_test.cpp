// The film grain made of a sub-lattice of the canvas (the texels the resampler's boxes need)
// against the grain of the whole canvas: which sampling a frame gets, and that the grained frame
// keeps the statistics of the whole canvas's grain (tone, deviation, neighbour and channel
// correlations) at the canvas factors of 1080p and 2160p frames and with the grain scaled up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

TEST(GrainSampling, StrideAndRegionFollowTheBoxSpacing) {
  struct Case {
    const char* what;
    std::uint64_t w, h;
    float scale;  // scale.mapped()
    std::uint32_t stride;
    std::uint64_t region_width, region_height;
  };
  // The default canvas is 5511 x 3100 texels for each of these frames.
  const Case cases[] = {
      {"1080p", 1920, 1080, 1.0f, 9, 5511, 3100},
      {"2160p", 3840, 2160, 1.0f, 3, 5511, 3100},
      {"1080p, grain scaled up", 1920, 1080, 2.5f, 1, 2207, 1243},
      {"2160p, grain scaled up a little", 3840, 2160, 1.1f, 3, 5013, 2821},
      {"8K", 7680, 4320, 1.0f, 1, 5511, 3100},
      {"a scale that is no number keeps the whole canvas", 1920, 1080, NAN, 1, 5511, 3100},
  };
  const State state;
  for (const Case& c : cases) {
    TextureDesc frame;
    frame.width = c.w;
    frame.height = c.h;
    const float k = grain_canvas_factor(state.grain_options, c.w, c.h);
    TextureDesc canvas = film_grain_texture_desc(frame, k, {16384, 16384, 1});
    const GrainCanvasSampling s = grain_canvas_sampling(canvas, c.w, c.h, c.scale);
    EXPECT_EQ(s.width, 5511u) << c.what;
    EXPECT_EQ(s.height, 3100u) << c.what;
    EXPECT_EQ(s.stride, c.stride) << c.what;
    EXPECT_EQ(s.region_width, c.region_width) << c.what;
    EXPECT_EQ(s.region_height, c.region_height) << c.what;
    // Every strip's store of the generator (16 texels from a multiple of 16) stays in its row.
    const std::uint64_t pitch = grain_canvas_pitch(s.stored_width());
    EXPECT_EQ(pitch % FilmGrainGenerator::kStrip, 0u) << c.what;
    EXPECT_GE(pitch, s.stored_width()) << c.what;
    EXPECT_GE(grain_canvas_length(s), 3 * pitch * s.region_height * sizeof(float)) << c.what;
  }
}

struct GrainStats {
  double mean = 0, sd = 0, across = 0, down = 0, red_green = 0, red_blue = 0;
};

// A flat grey frame grained by the generator and the resampler with this sampling of a gw x gh
// canvas, statistics of the grained red channel averaged over a few timers.
GrainStats grain_stats(std::uint64_t w, std::uint64_t h, const GrainCanvasSampling& sampling, const State& state) {
  constexpr float level = 0.45f;
  constexpr float timers[] = {0.13f, 0.41f, 0.77f};
  GrainStats s;
  for (float timer : timers) {
    auto frame = test::make_flat(w, h, level, level, level);
    auto grain = MemoryHolder::Make(gpu_queue(), nullptr, grain_canvas_length(sampling), 8);
    FilmGrainGenerator generator(gpu_queue(), make_grain_generator_options(state.grain_options), frame, grain,
                                 sampling);
    generator.set_timer(timer);
    generator.process();
    auto destination = test::make_empty(w, h);
    impl::FilmGrainKernelImpl(gpu_queue(), state, frame, destination, grain, sampling, nullptr).process();
    const auto pixels = test::read_pixels(destination);
    const auto red = test::channel(pixels, 0);
    std::vector<double> transposed(red.size());
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) transposed[x * h + y] = red[y * w + x];
    s.mean += test::mean(red);
    s.sd += test::stddev(red);
    s.across += test::neighbour_correlation(red, w, h);
    s.down += test::neighbour_correlation(transposed, h, w);
    s.red_green += test::correlation(red, test::channel(pixels, 1));
    s.red_blue += test::correlation(red, test::channel(pixels, 2));
  }
  const double n = static_cast<double>(std::size(timers));
  s.mean /= n, s.sd /= n, s.across /= n, s.down /= n, s.red_green /= n, s.red_blue /= n;
  return s;
}

// Frames of 480 x 270 on canvases shrunk with them, so each has the canvas factor (the box
// spacing) of the frame it stands for. The tolerances are a few standard errors of ~1.3e5
// pixels, far below what a wrong lattice (boxes without a texel, texels counted twice, a wrong
// scale) changes: one texel per box where three were meant moves the deviation by 40 %.
TEST(GrainSampling, SampledCanvasKeepsTheGrainOfTheWholeCanvas) {
  struct Case {
    const char* what;
    std::uint64_t gw, gh;
    float scale_value;
    std::uint32_t stride;
  };
  constexpr std::uint64_t w = 480, h = 270;
  const Case cases[] = {
      {"1080p", 1378, 775, 1.0f, 9},
      {"2160p", 689, 388, 1.0f, 3},
      {"1080p, grain scaled up", 1378, 775, 48.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    state.grain_options.scale.value = c.scale_value;
    TextureDesc canvas;
    canvas.width = c.gw;
    canvas.height = c.gh;
    const GrainCanvasSampling sampled = grain_canvas_sampling(canvas, w, h, state.grain_options.scale.mapped());
    ASSERT_EQ(sampled.stride, c.stride);
    const GrainStats whole = grain_stats(w, h, whole_grain_canvas(c.gw, c.gh), state);
    const GrainStats part = grain_stats(w, h, sampled, state);
    EXPECT_NEAR(part.mean, whole.mean, 0.1 * whole.sd);
    EXPECT_NEAR(part.sd, whole.sd, 0.05 * whole.sd);
    EXPECT_NEAR(part.across, whole.across, 0.03);
    EXPECT_NEAR(part.down, whole.down, 0.03);
    EXPECT_NEAR(part.red_green, whole.red_green, 0.03);
    EXPECT_NEAR(part.red_blue, whole.red_blue, 0.03);
  }
}

}  // namespace
}  // namespace tessaran
