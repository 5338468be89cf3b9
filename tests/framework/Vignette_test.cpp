// The vignette on PoCL against a host transcription of its kernel, and the closed-form gains
// of the defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/Vignette.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Renders one vignette pass. It creates an empty float destination of the same size and builds a
// VignetteKernel from the whole State, then reads the result back as interleaved RGBA floats.
std::vector<float> run_vignette(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  VignetteKernel stage(gpu_queue(), state);
  stage.process(test::make_texture(pixels, w, h), destination);
  return test::read_pixels(destination);
}

// This is a Hermite smoothstep with t clamped, so x at or below a gives 0 and x at or above b
// gives 1. For example, a = -0.5, b = 1.5 and x = 0 give t = 0.25, and 0.25·0.25·(3 − 0.5) =
// 0.15625.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The kernel with no gate and the whole frame as its region, then the normal blend.
std::array<float, 4> reference(const VignetteArguments& a, const float* c, int x, int y, int w, int h) {
  // Distances are measured in units of the frame height, so sx carries w/h. A positive ratio
  // stretches x by 1 + ratio and a negative one stretches y by 1 − ratio instead. For 16:9 with
  // ratio 0, sx ≈ 1.778 and sy = 1.
  const float sx = static_cast<float>(w) / static_cast<float>(h) * (a.ratio < 0 ? 1.0f : 1.0f + a.ratio);
  const float sy = a.ratio < 0 ? 1.0f - a.ratio : 1.0f;
  // The +0.5 takes texel centres. The centre point is scaled by the same sx and sy below, so d is
  // a plain distance in the stretched frame.
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * sx;
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * sy;
  const float d = std::hypot(u - a.center_point.x * sx, v - a.center_point.y * sy);
  const float t = smoothstep(a.start_point, a.end_point, d);
  const float o = a.opacity;
  // Opacity is composited over the source alpha. With o = 1 the result is 1 whatever c[3] holds.
  const float alpha = o + c[3] * (1.0f - o);
  // When alpha is 0 the divisor becomes 1 instead of 0, so the blend below stays finite.
  const float divisor = alpha <= 0.0f ? alpha + 1.0f : alpha;
  std::array<float, 4> out;
  for (int k = 0; k < 3; ++k) {
    // The gain 2^exposure is applied in proportion to t: t = 0 leaves c unchanged and t = 1 gives
    // c·2^exposure.
    const float shaded = c[k] + (c[k] * std::exp2(a.exposure) - c[k]) * t;
    // Normal blend of the shaded colour over the original weighted by its alpha, clamped to [0,
    // 1]. The next line then mixes it with the source by the clamped opacity.
    const float normal = std::clamp((shaded * o + c[k] * c[3] * (1.0f - o)) / divisor, 0.0f, 1.0f);
    out[k] = c[k] + std::clamp(o, 0.0f, 1.0f) * (normal - c[k]);
  }
  out[3] = std::clamp(alpha, 0.0f, 1.0f);
  return out;
}

// Uses default options on a uniform grey of 0.5, so the gain is the red output divided by 0.5.
TEST(Vignette, DefaultsDarkenTheCornersOfA16By9FrameBy0Point864AndTheCentreBy0Point975) {
  State state;
  state.vignette_options.enabled = true;
  const int w = 320, h = 180;
  const auto grey = std::vector<float>(static_cast<std::size_t>(w) * h * 4, 0.5f);
  const auto out = run_vignette(state, grey, w, h);
  const auto gain = [&](int x, int y) { return out[(static_cast<std::size_t>(y) * w + x) * 4] / 0.5f; };
  // d of a corner texel is about 1.02, t about 0.855: 1 - (1 - 2^-0.25) t.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
    EXPECT_NEAR(gain(x, y), 0.864f, 1.5e-3f) << x << "," << y;
  // Distance 0 is a quarter of the way along the fall-off from -0.5 to 1.5: t = 0.15625.
  EXPECT_NEAR(gain(w / 2, h / 2), 1.0f - (1.0f - std::exp2(-0.25f)) * 0.15625f, 1e-3f);
  // 1 − (1 − 0.8409)·0.15625 = 1 − 0.0249 ≈ 0.975. In the same way, the corner's t ≈ 0.855 gives 1
  // − 0.1591·0.855 ≈ 0.864.
  EXPECT_NEAR(gain(w / 2, h / 2), 0.975f, 1e-3f);
}

// Each case sets the options, derives the kernel's arguments with vignette_arguments and checks
// every texel against the host reference.
TEST(Vignette, MatchesItsFormulaOverSettings) {
  const int w = 50, h = 27;  // rows of whole and partial strips
  // Alpha is random too, so the reference's alpha-weighted blend and its alpha output are
  // exercised.
  const auto pixels = test::random_frame(w, h, 51, 0.0f, 1.0f);
  struct Case {
    float size, feather, exposure, x, y, ratio, opacity;
    bool mask_view, dragging;
  } cases[] = {
      {50, 100, -0.25f, 0, 0, 0, 100, false, false},    {30, 20, -1.5f, 0.4f, -0.3f, 60, 100, false, false},
      {70, 50, 1.0f, -0.5f, 0.2f, -80, 45, false, false}, {50, 0, -0.25f, 0, 0, 0, 100, false, false},
      {40, 60, 0.5f, 0.1f, 0.1f, 0, 70, true, false},     {40, 60, 0.5f, 0.1f, 0.1f, 0, 70, false, true},
  };
  for (const auto& c : cases) {
    State state;
    auto& v = state.vignette_options;
    v.gradient.value = c.size;
    v.feather.value = c.feather;
    v.exposure.value = c.exposure;
    v.position.coord = {c.x, c.y};
    v.ratio.value = c.ratio;
    v.opacity.value = c.opacity;
    v.mask_view.mode = c.mask_view;
    v.position.in_progress = c.dragging;
    const auto a = vignette_arguments(v);
    const auto out = run_vignette(state, pixels, w, h);
    // A hard edge turns the last bits of a distance into visible steps of t.
    const float tolerance = 2e-5f + 2e-6f / (a.end_point - a.start_point);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        // A non-finite colour stops the case here, before any comparison with the reference.
        ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(out[i + 1]) && std::isfinite(out[i + 2]));
        const auto want = reference(a, &pixels[i], x, y, w, h);
        // ASSERT stops at the first mismatching texel, so a broken case reports one texel with its
        // size and position.
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(out[i + k], want[k], tolerance) << c.size << " " << x << "," << y;
      }
  }
}

// Checks vignette_arguments directly, without running the kernel.
TEST(Vignette, PreviewAndFeatherZeroGiveAHardRingThreeStopsDown) {
  states::Vignette v;
  v.mask_view.mode = true;
  auto a = vignette_arguments(v);
  // With mask view on, the default options become an edge at 0.5 with a band only 0.0011 wide,
  // three stops down at full opacity.
  EXPECT_FLOAT_EQ(a.start_point, 0.5f - 0.0001f);
  EXPECT_FLOAT_EQ(a.end_point, 0.5f + 0.001f);
  EXPECT_FLOAT_EQ(a.exposure, -3.0f);
  EXPECT_FLOAT_EQ(a.opacity, 1.0f);
  v.mask_view.mode = false;
  v.feather.value = 0.0f;
  v.opacity.value = 40.0f;
  a = vignette_arguments(v);
  // Feather 0 still leaves a band 0.0011 wide, so smoothstep's b − a is never 0.
  EXPECT_NEAR(a.end_point - a.start_point, 0.0011f, 1e-6f);
  EXPECT_FLOAT_EQ(a.exposure, -0.25f);
  EXPECT_FLOAT_EQ(a.opacity, 0.4f);
  // Ratio -100 .. 100 maps to -1 .. 1; the centre from -1 .. 1 to 0 .. 1.
  v.ratio.value = -100.0f;
  // The centre maps from −1 .. 1 to 0 .. 1, so −1 goes to 0 and 1 goes to 1.
  v.position.coord = {-1.0f, 1.0f};
  a = vignette_arguments(v);
  EXPECT_FLOAT_EQ(a.ratio, -1.0f);
  EXPECT_FLOAT_EQ(a.center_point.x, 0.0f);
  EXPECT_FLOAT_EQ(a.center_point.y, 1.0f);
}

}  // namespace
}  // namespace tessaran
