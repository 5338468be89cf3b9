// The bloom emitter's plane chain on PoCL against the image passes it stands for: the
// threshold into a half-float texture, the wide and the narrow fast blurs of all four channels,
// then kernel_glowBrightnessInverseMask. Radii either side of the narrow blur's shrink, wide
// blurs that shrink, that do not and that are off, widths that end inside a strip and widths
// long enough for the rows pass's vector loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/FilmBloomEmitter.h"
#include "gpu/FastBlur.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Random colour with a block of lights and a few lone hot pixels (near the edges as well, where
// the taps clamp), random alpha.
std::vector<float> emitter_frame(int w, int h) {
  std::vector<float> pixels = test::random_frame(w, h, 73, 0.05f, 0.9f);
  auto light = [&](int x, int y, float v) {
    float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
    p[0] = v, p[1] = 0.9f * v, p[2] = 0.7f * v;
  };
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = w / 4; x < w / 2; ++x) light(x, y, 1.7f);
  light(0, 0, 3.0f);
  light(w - 1, h - 1, 2.5f);
  light(w - 2, h / 2, 2.0f);
  light(1, h - 2, 2.2f);
  return pixels;
}

std::vector<float> image_passes(const std::shared_ptr<TextureHolder>& frame, const FilmBloomEmitterKernel::Options& o,
                                int w, int h) {
  auto lights = test::make_empty(w, h, TextureDesc::rgba16float);
  Kernel(gpu_queue(), "kernel_glowUpperThreshold", frame, lights, [&](CommandEncoder& e) {
    e.bind_value(o.upper_threshold, 2);
    e.bind_value(o.falloff, 3);
  }).process();
  auto wide = test::make_empty(w, h, TextureDesc::rgba16float);
  auto narrow = test::make_empty(w, h, TextureDesc::rgba16float);
  FastBlur(gpu_queue(), lights, wide, o.inverse_blur_radius).process();
  FastBlur(gpu_queue(), lights, narrow, o.blur_radius).process();
  auto out = test::make_empty(w, h, TextureDesc::rgba16float);
  Kernel(gpu_queue(), "kernel_glowBrightnessInverseMask", narrow, out, [&](CommandEncoder& e) {
    e.bind_value(2.5f * o.brightness, 2);
    e.bind_texture(wide, 3);
  }).process();
  return test::read_pixels(out);
}

TEST(BloomEmitterPlanes, MatchesTheImagePasses) {
  struct Case {
    int w, h;
    float blur_radius, inverse_radius;
  } cases[] = {
      {200, 120, 8.4f, 268.8f},  // the defaults' radii
      {211, 67, 8.4f, 268.8f},   // a width that ends inside a strip
      {97, 61, 12.0f, 60.0f},    // the widest narrow blur of the stage
      {150, 90, 24.0f, 60.0f},   // the widest narrow blur that does not shrink
      {150, 90, 24.1f, 60.0f},   // the narrowest that does (the image passes)
      {53, 37, 3.0f, 10.0f},     // a wide blur at the frame's size
      {53, 37, 0.5f, 0.0f},      // no wide blur at all
      {17, 9, 8.4f, 30.0f},      // a frame narrower than the private line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radii " << c.blur_radius << " " << c.inverse_radius);
    FilmBloomEmitterKernel::Options options;
    options.upper_threshold = 0.6f;
    options.falloff = 0.3f;
    options.brightness = 0.55f;
    options.blur_radius = c.blur_radius;
    options.inverse_blur_radius = c.inverse_radius;
    const auto pixels = emitter_frame(c.w, c.h);
    auto frame = test::make_texture(pixels, c.w, c.h);
    auto lights = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    FilmBloomEmitterKernel(gpu_queue(), options, frame, lights).process();
    const auto got = test::read_pixels(lights), want = image_passes(frame, options, c.w, c.h);
    const bool planes = FastBlur(gpu_queue(), nullptr, nullptr, c.blur_radius).plane_ready();
    float worst = 0.0f;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      // The image passes round the thresholded frame, the blurred rows and the narrow blur to
      // half floats, the planes none of them: up to about two half-float ulps of the result apart.
      for (int k = 0; k < 3; ++k) {
        const float d = std::fabs(got[i + k] - want[i + k]) / std::max(1.0f, std::fabs(want[i + k]));
        worst = std::max(worst, d);
        ASSERT_LE(d, 2.5e-3f) << "texel " << i / 4 << " channel " << k << ": " << got[i + k] << " vs " << want[i + k];
      }
      // The planes blur only the colour and carry the frame's alpha; the image passes blur it.
      if (planes)
        ASSERT_NEAR(got[i + 3], pixels[i + 3], 5e-4f) << "texel " << i / 4;
      else
        ASSERT_NEAR(got[i + 3], want[i + 3], 1e-3f) << "texel " << i / 4;
    }
    RecordProperty(testing::PrintToString(c.w) + "x" + testing::PrintToString(c.h) + "_radii_" +
                       testing::PrintToString(c.blur_radius) + "_" + testing::PrintToString(c.inverse_radius) +
                       "_worst_relative_difference",
                   testing::PrintToString(worst));
  }
}

}  // namespace
}  // namespace tessaran
