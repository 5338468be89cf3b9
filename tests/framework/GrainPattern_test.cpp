// Grain over many frames, as a viewer sees it in playback: nothing of it may stay put from frame
// to frame or from seed to seed, and the stage's grain keeps the statistics of grain made of
// every canvas texel with the noise as its formulas state it (the sine hash), which a single frame
// cannot tell from a fixed pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/GrainBlur.h"
#include "framework/GrainTimer.h"
#include "framework/ScanGrain.h"
#include "framework/support/FrameworkTest.h"
#include "framework/support/GrainPattern.h"

namespace tessaran {
namespace {

using test::GrainPlane;
using test::gpu_queue;

constexpr int kGreen = 1;

GrainPlane plane_of(const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h, int channel) {
  return GrainPlane{w, h, test::channel(pixels, channel)};
}

// The grain stage the record chooses (film or scan grain) on a frame.
std::vector<float> stage_frame(const State& state, const std::shared_ptr<TextureHolder>& source,
                               const std::shared_ptr<TextureHolder>& destination) {
  if (state.grain_options.type == 1)
    ScanGrainKernel(gpu_queue(), state).process(source, destination);
  else
    FilmGrainKernel(gpu_queue(), state).process(source, destination);
  return test::read_pixels(destination);
}

// The film grain with every canvas texel the boxes reach made by kernel_film_grain_reference (the
// noise's own sine hash), softened and resampled as the stage does.
std::vector<float> reference_frame(const State& state, const std::shared_ptr<TextureHolder>& source,
                                   const std::shared_ptr<TextureHolder>& destination) {
  const auto& g = state.grain_options;
  const std::uint64_t w = source->get_width(), h = source->get_height();
  const float k = grain_canvas_factor(g, w, h);
  const TextureDesc canvas = film_grain_texture_desc(source->get_desc(), k, {16384, 16384, 1});
  GrainCanvasSampling sampling = grain_canvas_sampling(canvas, w, h, g.scale.mapped());
  sampling.boxes = false;
  auto buffer = MemoryHolder::Make(gpu_queue(), nullptr, grain_canvas_length(sampling), 8);
  const GrainGeneratorOptions options = make_grain_generator_options(g);
  StripFunction(gpu_queue(), "kernel_film_grain_reference").execute([&](CommandEncoder& e) {
    e.bind_texture(source, 0);
    e.bind_memory(buffer, 1);
    bind_grain_noise(e, options, grain_timer(state, GrainKind::film), 2);
    e.bind_value(static_cast<std::int32_t>(sampling.width), 9);
    e.bind_value(static_cast<std::int32_t>(sampling.height), 10);
    e.bind_value(static_cast<std::int32_t>(sampling.region_width), 11);
    e.bind_value(static_cast<std::int32_t>(sampling.region_height), 12);
    e.bind_value(static_cast<std::int32_t>(grain_canvas_pitch(sampling.region_width)), 13);
    return CommandEncoder::Size{(sampling.region_width + 15) / 16, sampling.region_height, 1};
  });
  auto softened = test::make_empty(w, h);
  soften_for_grain(gpu_queue(), source, softened, film_grain_blur_radius(g, k), g.resolution_type, false, "");
  impl::FilmGrainKernelImpl(gpu_queue(), state, softened, destination, buffer, sampling, nullptr).process();
  return test::read_pixels(destination);
}

// Frames 0 .. count - 1 of a seed, green channel, added to a series; one destination for all
// (a fresh 2160p texture a frame costs more than the grain).
void add_frames(test::GrainSeries& series, State state, const std::shared_ptr<TextureHolder>& source, int count) {
  const std::uint64_t w = source->get_width(), h = source->get_height();
  const auto destination = test::make_empty(w, h);
  for (int i = 0; i < count; ++i) {
    state.frame_time = i;
    series.add(plane_of(stage_frame(state, source, destination), w, h, kGreen));
  }
}

// Consecutive frames of flat grey share no grain, no line stands out of the frames' mean
// spectrum (a component repeating in every frame shows there as a line hundreds or thousands of
// times its neighbourhood), and the means of sixteen frames of two seeds are unrelated. The cases:
// the sizes and settings where a regular sampling of the canvas showed stripes and grids; the
// scan grain, and grain sizes whose lattice leaves a line in every single frame of the whole
// canvas's grain too (large grain, a large cluster size, the scan grain's frame-sized lattice):
// only their frames and seeds are compared.
TEST(GrainPattern, NothingOfTheGrainStaysFromFrameToFrameOrSeedToSeed) {
  struct Case {
    const char* what;
    std::uint64_t w, h;
    float grain_size = 1.0f;
    float cluster_size = 0.0f;  // 0: the record's
    int type = 0;
    bool lines = true;
    bool seeds = false;
  };
  const Case cases[] = {
      {"1080p", 1920, 1080, 1.0f, 0.0f, 0, true, true},
      {"2160p", 3840, 2160, 1.0f, 0.0f, 0, true, true},
      {"720p", 1280, 720},
      {"odd size", 1000, 777},
      {"1440 x 1080", 1440, 1080},
      {"portrait", 1080, 1920},
      {"grain size 8", 1920, 1080, 8.0f, 0.0f, 0, false},
      {"cluster size 3", 1920, 1080, 1.0f, 3.0f, 0, false},
      {"scan grain", 1920, 1080, 1.0f, 0.0f, 1, false, true},
  };
  constexpr int kSpectrumFrames = 8, kSeedFrames = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    state.seed = 1;
    state.grain_options.scale.value = c.grain_size;
    if (c.cluster_size > 0.0f) state.grain_options.cluster_size = c.cluster_size;
    state.grain_options.type = c.type;
    const auto grey = test::make_flat(c.w, c.h, 0.5f, 0.5f, 0.5f);
    test::GrainSeries one(c.lines ? kSpectrumFrames : 0);
    add_frames(one, state, grey, c.seeds ? kSeedFrames : kSpectrumFrames);
    EXPECT_NEAR(one.consecutive_correlation(), 0.0, 0.002);
    if (c.lines) EXPECT_LT(one.strongest_line(), 40.0);
    if (!c.seeds) continue;
    test::GrainSeries seven;
    state.seed = 7;
    add_frames(seven, state, grey, kSeedFrames);
    EXPECT_LT(std::fabs(test::plane_correlation(one.mean(), seven.mean())), 0.02);
  }
}

struct FrameStats {
  test::GrainMoments green;
  double red_green = 0, red_blue = 0, green_blue = 0;
  std::vector<double> tenths;  // deviation of the grain in each tenth of the width
};

// Statistics of grained frames of one source, averaged over the frames (frame times 0, 1, ...).
template <typename Render>
FrameStats frame_stats(Render render, State state, const std::shared_ptr<TextureHolder>& source, int frames) {
  const std::uint64_t w = source->get_width(), h = source->get_height();
  FrameStats s;
  s.tenths.assign(10, 0.0);
  const auto destination = test::make_empty(w, h);
  for (int f = 0; f < frames; ++f) {
    state.frame_time = f;
    const auto pixels = render(state, source, destination);
    const GrainPlane r = plane_of(pixels, w, h, 0), g = plane_of(pixels, w, h, 1), b = plane_of(pixels, w, h, 2);
    const auto m = test::grain_moments(g);
    s.green.sd += m.sd / frames;
    s.green.lag1 += m.lag1 / frames;
    s.green.kurtosis += m.kurtosis / frames;
    s.red_green += test::plane_correlation(r, g) / frames;
    s.red_blue += test::plane_correlation(r, b) / frames;
    s.green_blue += test::plane_correlation(g, b) / frames;
    // The grain of a ramp: each column less its mean over the rows.
    std::vector<double> column(w, 0.0), tenth(10, 0.0), count(10, 0.0);
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) column[x] += g.values[y * w + x] / static_cast<double>(h);
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x) {
        const double d = g.values[y * w + x] - column[x];
        const std::size_t t = x * 10 / w;
        tenth[t] += d * d;
        count[t] += 1;
      }
    for (std::size_t t = 0; t < 10; ++t) s.tenths[t] += std::sqrt(tenth[t] / count[t]) / frames;
  }
  return s;
}

std::shared_ptr<TextureHolder> ramp_texture(std::uint64_t w, std::uint64_t h) {
  std::vector<float> pixels(w * h * 4, 1.0f);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) pixels[(y * w + x) * 4 + k] = static_cast<float>(x) / static_cast<float>(w - 1);
  return test::make_texture(pixels, w, h);
}

// The stage's grain (its integer-hashed noise, generated box by box at the canvas factor of a
// 1080p frame, on a stored canvas at that of a 2160p frame) against grain of every canvas texel
// with the sine hash: deviation, neighbour correlation, kurtosis and the correlations between
// channels on flat greys, and the deviation in every tenth of a ramp (where the frame's luminance
// weighs the noise layers). A regular subset of the canvas scaled up moved the deviation by 1 %,
// the neighbour correlation by 0.015 and the kurtosis by 0.1. The sine hash's channel
// correlations wander from frame to frame (green-blue by 0.03 about its mean), so the statistics
// are means over many frames, on frames of 480 x 270 with the canvas shrunk in proportion (the
// canvas factor, and so the grain's footprint per pixel, of the frame they stand for).
TEST(GrainPattern, KeepsTheStatisticsOfGrainMadeOfEveryCanvasTexel) {
  constexpr std::uint64_t w = 480, h = 270;
  constexpr int frames = 32;
  struct Case {
    const char* what;
    std::uint64_t stands_for;  // the height of the frame whose canvas factor the case has
  };
  for (const Case c : {Case{"1080p", 1080}, Case{"2160p", 2160}}) {
    State state;
    state.grain_options.canvas_size.width = 5200.0f * static_cast<float>(h) / static_cast<float>(c.stands_for);
    state.grain_options.canvas_size.height = 3100.0f * static_cast<float>(h) / static_cast<float>(c.stands_for);
    for (float level : {0.18f, 0.5f, 0.8f, -1.0f}) {
      const bool is_ramp = level < 0.0f;
      SCOPED_TRACE(std::string(c.what) + (is_ramp ? std::string(", ramp") : ", grey " + std::to_string(level)));
      const auto source = is_ramp ? ramp_texture(w, h) : test::make_flat(w, h, level, level, level);
      const FrameStats stage = frame_stats(stage_frame, state, source, frames);
      const FrameStats reference = frame_stats(reference_frame, state, source, frames);
      if (is_ramp) {
        for (std::size_t t = 0; t < 10; ++t)
          EXPECT_NEAR(stage.tenths[t], reference.tenths[t], 0.02 * reference.tenths[t]) << "tenth " << t;
        continue;
      }
      EXPECT_NEAR(stage.green.sd, reference.green.sd, 0.01 * reference.green.sd);
      EXPECT_NEAR(stage.green.lag1, reference.green.lag1, 0.005);
      EXPECT_NEAR(stage.green.kurtosis, reference.green.kurtosis, 0.05);
      EXPECT_NEAR(stage.red_green, reference.red_green, 0.01);
      EXPECT_NEAR(stage.red_blue, reference.red_blue, 0.01);
      EXPECT_NEAR(stage.green_blue, reference.green_blue, 0.01);
    }
  }
}

}  // namespace
}  // namespace tessaran
