// Chromatic-aberration reduction on synthetic frames: a flat frame stays, a purple fringe along
// a highlight edge loses its chroma but not its lightness, a dark frame of an odd width comes
// back texel for texel, tall frames are analysed at the basic size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "colour/support/Gpu.h"
#include "framework/CAReduction.h"

using tessaran::CAReductionKernel;
using tessaran::State;
using namespace tessaran::test;

namespace {

// CIE L*a*b* (D65) of an sRGB-encoded colour.
std::array<double, 3> lab(const float* rgb) {
  double lin[3];
  for (int c = 0; c < 3; ++c)
    lin[c] = rgb[c] > 0.04045 ? std::pow((rgb[c] + 0.055) / 1.055, 2.4) : rgb[c] / 12.92;
  const double x = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
  const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

std::vector<float> run(const State& state, const std::vector<float>& pixels, std::uint64_t width,
                       std::uint64_t height, std::uint64_t* working_height = nullptr) {
  auto source = upload(pixels, width, height);
  auto destination = blank(width, height);
  CAReductionKernel kernel(colour_queue(), State{}, source, destination, true);
  kernel.update(state);
  kernel.process();
  if (working_height) *working_height = kernel.last_working_height();
  return download(destination);
}

State enabled_state() {
  State state;
  state.input.ca_reduction.enabled = true;
  return state;
}

TEST(CAReduction, FlatFrameIsUnchanged) {
  const std::uint64_t w = 48, h = 32;
  std::vector<float> pixels;
  for (std::uint64_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {0.42f, 0.55f, 0.31f, 0.8f});
  const auto out = run(enabled_state(), pixels, w, h);
  float worst = 0.0f;
  for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - pixels[i]));
  EXPECT_LE(worst, 2e-3f);
}

// Without highlights the mask is empty, so every texel comes back as it was: texels of distinct
// colours and alphas on a frame whose width is no multiple of the final pass's 16-texel strips.
TEST(CAReduction, DarkFrameOfAnOddWidthComesBackTexelForTexel) {
  const int w = 37, h = 13;
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.insert(pixels.end(), {0.05f + 0.3f * x / (w - 1), 0.05f + 0.25f * y / (h - 1),
                                   0.3f - 0.2f * x / (w - 1), 0.5f + 0.01f * x});
  const auto out = run(enabled_state(), pixels, w, h);
  ASSERT_EQ(out.size(), pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_NEAR(out[i], pixels[i], 2e-3f) << "texel " << i / 4 % w << "," << i / 4 / w << " channel " << i % 4;
}

TEST(CAReduction, PurpleFringeLosesChromaNotLightness) {
  // A highlight on the left, a dark grey on the right, and a two-texel purple fringe on the
  // dark side of the edge.
  const int w = 64, h = 48, edge = 32;
  const float white[3] = {1.0f, 1.0f, 1.0f}, dark[3] = {0.12f, 0.12f, 0.12f},
              purple[3] = {0.55f, 0.18f, 0.72f};
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* c = x < edge ? white : x < edge + 2 ? purple : dark;
      pixels.insert(pixels.end(), {c[0], c[1], c[2], 1.0f});
    }
  const auto out = run(enabled_state(), pixels, w, h);
  double chroma_before = 0.0, chroma_after = 0.0, worst_lightness = 0.0;
  for (int y = 8; y < h - 8; ++y)
    for (int x = edge; x < edge + 2; ++x) {
      const std::size_t i = 4 * (static_cast<std::size_t>(y) * w + x);
      const auto before = lab(&pixels[i]), after = lab(&out[i]);
      chroma_before += std::hypot(before[1], before[2]);
      chroma_after += std::hypot(after[1], after[2]);
      worst_lightness = std::max(worst_lightness, std::fabs(after[0] - before[0]));
    }
  EXPECT_LE(chroma_after, 0.5 * chroma_before);
  EXPECT_LE(worst_lightness, 0.5);
  // Away from the edge nothing changes.
  for (int x : {4, 60}) {
    const std::size_t i = 4 * (static_cast<std::size_t>(h / 2) * w + x);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[i + c], pixels[i + c], 2e-3f);
  }
}

TEST(CAReduction, TallFramesAreAnalysedAtTheBasicSize) {
  const std::uint64_t w = 24, h = 2160;
  std::vector<float> pixels(w * h * 4, 0.5f);
  std::uint64_t working = 0;
  const auto out = run(enabled_state(), pixels, w, h, &working);
  EXPECT_EQ(working, 720u);
  EXPECT_EQ(out.size(), pixels.size());
  const auto desc = CAReductionKernel::working_desc(tessaran::TextureDesc{3840, 2160}, 720.0f);
  EXPECT_EQ(desc.width, 1280u);
  EXPECT_EQ(desc.height, 720u);
  // Frames below the basic size keep their size; a zero-height description does not divide by 0.
  EXPECT_EQ(CAReductionKernel::working_desc(tessaran::TextureDesc{640, 480}, 720.0f).height, 480u);
  EXPECT_GE(CAReductionKernel::working_desc(tessaran::TextureDesc{0, 0}, 720.0f).height, 1u);
  for (float bad : {-720.0f, 0.0f, std::nanf("")})
    EXPECT_EQ(CAReductionKernel::working_desc(tessaran::TextureDesc{640, 480}, bad).height, 480u) << bad;
}

}  // namespace

// Details at 0 maps to radius 0, which has no blur to take: the highlights are judged on the
// unblurred working copy, so the fringe still goes and two runs agree texel for texel (the
// blurred texture was left unwritten before and the mask read whatever it held).
TEST(CAReduction, DetailsAtZeroJudgesTheUnblurredFrame) {
  const int w = 64, h = 48, edge = 32;
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x < edge) pixels.insert(pixels.end(), {1.0f, 1.0f, 1.0f, 1.0f});
      else if (x < edge + 2) pixels.insert(pixels.end(), {0.55f, 0.18f, 0.72f, 1.0f});
      else pixels.insert(pixels.end(), {0.12f, 0.12f, 0.12f, 1.0f});
    }
  State state = enabled_state();
  state.input.ca_reduction.details.value = state.input.ca_reduction.details.min;
  ASSERT_EQ(state.input.ca_reduction.details.mapped(), 0.0f);
  const auto first = run(state, pixels, w, h);
  const auto second = run(state, pixels, w, h);
  EXPECT_EQ(first, second);
  for (float v : first) ASSERT_TRUE(std::isfinite(v));
  // Away from the edge nothing changes.
  for (int x : {4, 60}) {
    const std::size_t i = 4 * (static_cast<std::size_t>(h / 2) * w + x);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(first[i + c], pixels[i + c], 2e-3f);
  }
}
