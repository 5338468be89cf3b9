// The source boost against a host reference of its curves, colour mix and chroma boost.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "colour/support/Gpu.h"
#include "framework/SourceBoost.h"

using tessaran::SourceBoost;
using tessaran::State;
using namespace tessaran::test;

namespace {

using V3 = std::array<double, 3>;

// Rec.601 luma weights; they sum to 1, so a grey (v, v, v) has luma v.
double lum(const V3& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// W3C non-separable luminosity: the base colour carrying the overlay's luminance.
V3 set_luminosity(V3 c, double l) {
  // Adding the same d to every channel moves luma by exactly d, because the weights sum to 1.
  const double d = l - lum(c);
  for (double& v : c) v += d;
  const double L = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  // Scales the colour about L so that its lowest channel lands on 0 and its luma stays L; the 1e-6
  // guard keeps the divisor away from zero.
  if (n < 0.0 && L - n > 1e-6)
    for (double& v : c) v = L + (v - L) * L / (L - n);
  // Does the same for the highest channel, bringing it down to 1.
  if (x > 1.0 && x - L > 1e-6)
    for (double& v : c) v = L + (v - L) * (1.0 - L) / (x - L);
  return c;
}

// The raw curve's value at x = 1, so sigmoid(1, s) = 1 and sigmoid(0, s) = 0. For example, s = 5
// gives 2/(1+e^-5) - 1 ≈ 0.9866.
double scale_of(double s) { return 2.0 / (1.0 + std::exp(-s)) - 1.0; }
double sigmoid(double x, double s) { return (2.0 / (1.0 + std::exp(-x * s)) - 1.0) / scale_of(s); }
// This is the exact inverse of sigmoid for the same s. The log needs |x·scale_of(s)| < 1.
double inverse_sigmoid(double x, double s) { return -std::log(1.0 / ((x * scale_of(s)) / 2.0 + 0.5) - 1.0) / s; }

// Centres v on the midtone m = 0.5 + b, bends it, then shifts it back. Positive s steepens the
// curve, negative s flattens it through the inverse, and |s| under 1e-4 leaves a straight line.
// With b = 0, v = 0.5 gives y = 0 and stays 0.5.
double tone(double v, double b, double s) {
  const double m = 0.5 + b, y = v - m;
  if (s >= 0.0) return (std::fabs(s) >= 0.0001 ? sigmoid(y, s) : y) + m;
  return (std::fabs(s) >= 0.0001 ? inverse_sigmoid(y, -s) : y) + m;
}

double chroma(double v, double q) {
  // Doubling v before the curve and halving after keeps a small chroma almost unchanged while the
  // curve compresses larger ones.
  if (q >= 0.0) return std::fabs(q) >= 0.0001 ? sigmoid(2.0 * v, q) / 2.0 : v;
  return std::fabs(q) >= 0.0001 ? inverse_sigmoid(v, -q) : v;
}

// Every field except exposure is a percentage (divided by 100 below). Exposure is in stops (2 to
// that power).
struct Settings {
  bool developer;
  float contrast, midtone, color_contrast, color_boost, exposure;  // panel values
};

V3 reference(V3 rgb, const Settings& s) {
  if (s.developer) {
    const double gain = s.contrast / 100.0, base = s.midtone / 100.0;
    const double gain_color = s.color_contrast / 100.0, boost = s.color_boost / 100.0;
    // For example, contrast 60 gives curve strength 3.0, and midtone 10 gives b = -0.1, which puts
    // the pivot at 0.4.
    const double sc = gain * 5.0, b = -base;
    // The pre-curve colour is kept so that the curve can later be applied as luminance only.
    const V3 k0 = rgb;
    for (double& v : rgb) v = std::clamp(tone(v, b, sc), 0.0, 1.0);
    const V3 k = set_luminosity(k0, lum(rgb));
    // colour_contrast 100 keeps the curved colour, 0 keeps only the original colour at the curved
    // luma, and 50 lands halfway.
    for (int c = 0; c < 3; ++c) rgb[c] = k[c] + (rgb[c] - k[c]) * gain_color;
    double y = lum(rgb);
    // BT.601 YUV chroma. It is converted back with the inverse matrix after the boost.
    double u = -0.14713 * rgb[0] - 0.28886 * rgb[1] + 0.436 * rgb[2];
    double w = 0.615 * rgb[0] - 0.51499 * rgb[1] - 0.10001 * rgb[2];
    // The tiny offset keeps q positive at boost 0; being below the 1e-4 threshold, it still leaves
    // chroma unchanged.
    const double q = boost * 5.0 + 0.00001;
    u = chroma(u, q);
    w = chroma(w, q);
    rgb = {y + 1.13983 * w, y - 0.39465 * u - 0.58060 * w, y + 2.03211 * u};
  }
  // Exposure applies even with the developer off; +1 stop doubles, then the result is clamped.
  for (double& v : rgb) v = std::clamp(v * std::exp2(s.exposure), 0.0, 1.0);
  return rgb;
}

TEST(SourceBoost, MatchesTheHostReference) {
  // A fixed seed makes every run draw the same pixels.
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  // Rows of a whole strip and a ragged one, so the lanes past the width are seen to stay out.
  constexpr int kWidth = 21, kHeight = 13;
  std::vector<float> pixels;
  for (int i = 0; i < kWidth * kHeight; ++i) pixels.insert(pixels.end(), {dist(engine), dist(engine), dist(engine), 0.6f});
  const Settings cases[] = {
      {false, 0, 0, 100, 0, 0},       // nothing but the clamp
      {false, 0, 0, 100, 0, 1.0f},    // exposure +1 doubles
      {true, 0, 0, 100, 0, 0},        // neutral developer
      {true, 60, 10, 100, 0, 0},      // S-curve around a raised midtone
      {true, -45, -20, 50, 0, 0},     // flattening curve, half colour contrast
      {true, 30, 0, 0, 70, -0.5f},    // luminosity only, chroma boost
      {true, 20, 5, 80, -60, 0.25f},  // chroma reduction
  };
  for (const Settings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.developer << " " << s.contrast << " " << s.color_boost);
    State state;
    state.input.developer.enabled = s.developer;
    state.input.developer.contrast.value = s.contrast;
    state.input.developer.midtone_point.value = s.midtone;
    state.input.developer.color_contrast.value = s.color_contrast;
    state.input.developer.color_boost.value = s.color_boost;
    state.input.camera.exposure.compensation = s.exposure;
    auto source = upload(pixels, kWidth, kHeight);
    auto destination = blank(kWidth, kHeight);
    // The boost is built with a default State and then given the case through update, so the
    // update path is what gets checked.
    SourceBoost boost(colour_queue(), State{}, source, destination, true);
    boost.update(state);
    boost.process();
    const auto out = download(destination);
    double worst = 0.0;
    for (std::size_t p = 0; p < kWidth * kHeight; ++p) {
      const V3 expected = reference({pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2]}, s);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(out[4 * p + c] - expected[c]));
      // Alpha is 0.6 on input and must come through untouched.
      EXPECT_EQ(out[4 * p + 3], 0.6f);
    }
    EXPECT_LT(worst, 2e-4);
  }
}

TEST(SourceBoost, OutOfRangeInputStaysFinite) {
  // Values the inverse curve cannot reach (flattening curve on HDR and negative input).
  const std::vector<float> pixels = {4.0f, -2.0f, 0.5f, 1.0f, 100.0f, 100.0f, 100.0f, 1.0f};
  State state;
  state.input.developer.enabled = true;
  state.input.developer.contrast.value = -100.0f;
  state.input.developer.color_boost.value = -100.0f;
  auto source = upload(pixels, 2, 1);
  auto destination = blank(2, 1);
  // Here the state goes straight to the constructor without update. The input holds channels
  // outside 0..1 under a flattening curve and a chroma reduction.
  SourceBoost(colour_queue(), state, source, destination, true).process();
  for (float v : download(destination)) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

}  // namespace
