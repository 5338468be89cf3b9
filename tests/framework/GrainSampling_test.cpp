// How the film grain is made of the canvas: which frames get their boxes generated one by one
// and which a stored canvas, and that both give the same grain.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FilmGrain.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

TEST(GrainSampling, RegionAndBoxesFollowTheBoxSpacing) {
  struct Case {
    const char* what;
    std::uint64_t w, h;
    float scale;  // scale.mapped()
    bool boxes;
    std::uint64_t region_width, region_height;
  };
  // The default canvas is 5511 x 3100 texels for each of these frames (5511 x 3099 at 720p).
  const Case cases[] = {
      {"720p", 1280, 720, 1.0f, true, 5511, 3099},
      {"1080p", 1920, 1080, 1.0f, true, 5511, 3100},
      {"2160p", 3840, 2160, 1.0f, false, 5511, 3100},
      {"1080p, grain scaled up", 1920, 1080, 2.5f, false, 2207, 1243},
      {"2160p, grain scaled up a little", 3840, 2160, 1.1f, false, 5013, 2821},
      {"8K", 7680, 4320, 1.0f, false, 5511, 3100},
      {"a scale that is no number keeps the whole canvas", 1920, 1080, NAN, false, 5511, 3100},
  };
  const State state;
  for (const Case& c : cases) {
    TextureDesc frame;
    frame.width = c.w;
    frame.height = c.h;
    const float k = grain_canvas_factor(state.grain_options, c.w, c.h);
    TextureDesc canvas = film_grain_texture_desc(frame, k, {16384, 16384, 1});
    const GrainCanvasSampling s = grain_canvas_sampling(canvas, c.w, c.h, c.scale);
    EXPECT_EQ(s.width, canvas.width) << c.what;
    EXPECT_EQ(s.height, canvas.height) << c.what;
    EXPECT_EQ(s.boxes, c.boxes) << c.what;
    EXPECT_EQ(s.region_width, c.region_width) << c.what;
    EXPECT_EQ(s.region_height, c.region_height) << c.what;
    // Every strip's store of the generator (16 texels from a multiple of 16) stays in its row.
    const std::uint64_t pitch = grain_canvas_pitch(s.region_width);
    EXPECT_EQ(pitch % FilmGrainGenerator::kStrip, 0u) << c.what;
    EXPECT_GE(pitch, s.region_width) << c.what;
    EXPECT_GE(grain_canvas_length(s), 3 * pitch * s.region_height * sizeof(float)) << c.what;
  }
}

// The grain of boxes generated one by one is the grain of the stored canvas: the same texels,
// summed in another order. A ramp (each texel's noise layers weighed by the luminance under it)
// on frames of odd sizes, over an image and over the softening's row planes, with a mask.
TEST(GrainSampling, GeneratedBoxesAreTheBoxesOfTheStoredCanvas) {
  struct Case {
    const char* what;
    std::uint64_t w, h, gw, gh;
  };
  const Case cases[] = {
      {"1080p-like canvas factor", 301, 170, 864, 488},
      {"canvas much larger than the frame", 97, 61, 611, 402},
      {"canvas about the frame's size", 203, 117, 291, 168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state;
    state.grain_options.canvas_size.width = static_cast<float>(c.gw);
    state.grain_options.canvas_size.height = static_cast<float>(c.gh);
    std::vector<float> pixels(c.w * c.h * 4, 1.0f);
    for (std::uint64_t y = 0; y < c.h; ++y)
      for (std::uint64_t x = 0; x < c.w; ++x)
        for (int k = 0; k < 3; ++k)
          pixels[(y * c.w + x) * 4 + k] = static_cast<float>(x + y) / static_cast<float>(c.w + c.h) * (0.6f + 0.2f * k);
    const auto frame = test::make_texture(pixels, c.w, c.h);
    const GrainCanvasSampling whole = whole_grain_canvas(c.gw, c.gh);
    GrainCanvasSampling boxes = whole;
    boxes.boxes = true;
    const GrainGeneratorOptions options = make_grain_generator_options(state.grain_options);
    constexpr float timer = 0.37f;

    auto canvas = MemoryHolder::Make(gpu_queue(), nullptr, grain_canvas_length(whole), 8);
    FilmGrainGenerator generator(gpu_queue(), options, frame, canvas, whole);
    generator.set_timer(timer);
    generator.process();
    const auto mask = test::make_texture(test::random_frame(c.w, c.h, 5, 0.3f, 1.0f), c.w, c.h);
    auto from_canvas = test::make_empty(c.w, c.h);
    impl::FilmGrainKernelImpl(gpu_queue(), state, frame, from_canvas, canvas, whole, mask).process();
    auto generated = test::make_empty(c.w, c.h);
    impl::FilmGrainKernelImpl(gpu_queue(), state, frame, generated, GrainBoxNoise{options, timer, frame}, boxes, mask)
        .process();
    const auto a = test::read_pixels(from_canvas), b = test::read_pixels(generated);
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    // Rounding of the sums alone; a texel of another place or row moves a pixel by about 1e-2.
    EXPECT_LT(worst, 3e-5);
    EXPECT_GT(test::stddev(test::channel(a, 1)), 0.01);  // grained, not the frame passed through
  }
}

}  // namespace
}  // namespace tessaran
