// The clipping display marks crushed shadows blue and blown highlights red, alpha kept.
#include <gtest/gtest.h>

#include <vector>

#include "colour/support/Gpu.h"
#include "framework/ClippingColors.h"

using tessaran::ClippingColorsKernel;
using namespace tessaran::test;

namespace {

// Treats the vector as one row of RGBA texels, so width is a quarter of its length; a null options
// pointer goes through the constructor without options, which the last test relies on to check the
// defaults.
std::vector<float> run(const std::vector<float>& pixels, const ClippingColorsKernel::Options* options) {
  const std::uint64_t width = pixels.size() / 4;
  auto source = upload(pixels, width, 1);
  auto destination = blank(width, 1);
  if (options) {
    ClippingColorsKernel(colour_queue(), *options, source, destination, true).process();
  } else {
    ClippingColorsKernel(colour_queue(), source, destination, true).process();
  }
  return download(destination);
}

// Only the three colour channels are compared against these markers, since alpha is expected to
// pass through unchanged.
constexpr float kBlue[3] = {0.0f, 0.0f, 1.0f}, kRed[3] = {1.0f, 0.0f, 0.0f};

TEST(ClippingColors, MarksLuminanceAtOrBeyondTheThresholds) {
  const float low = 5.0f / 255.0f, high = 250.0f / 255.0f;
  // A red-only texel has luminance 0.299 * r exactly, so the thresholds can be hit exactly.
  const float at_low = low / 0.299f, at_high = high / 0.299f;
  const std::vector<float> pixels = {
      0.0f,   0.0f, 0.0f, 0.3f,   // black: blue
      1.0f,   1.0f, 1.0f, 0.7f,   // white: red
      0.5f,   0.5f, 0.5f, 1.0f,   // mid grey: unchanged
      at_low, 0.0f, 0.0f, 1.0f,   // exactly low: blue
      at_high, 0.0f, 0.0f, 0.25f, // exactly high: red
      0.2f,   0.9f, 0.1f, 2.0f,   // a colour in between: unchanged, alpha kept
      -0.5f,  0.0f, 0.0f, 1.0f,   // below 0: blue
  };
  // The thresholds are rebuilt as the same float product the texel's luminance comes from, not low
  // and high themselves, so a rounding difference of one unit cannot turn an exact hit into a
  // miss.
  ClippingColorsKernel::Options options{0.299f * at_low, 0.299f * at_high};
  const auto out = run(pixels, &options);
  // Texel 6 holds a red of -0.5, whose negative luminance falls below the low threshold and is
  // marked blue too.
  const int blue[] = {0, 3, 6}, red[] = {1, 4}, same[] = {2, 5};
  for (int p : blue)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * p + c], kBlue[c]) << "texel " << p;
  for (int p : red)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * p + c], kRed[c]) << "texel " << p;
  for (int p : same)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * p + c], pixels[4 * p + c]) << "texel " << p;
  // Every alpha is checked, including 2.0, which lies above one and still comes back unchanged.
  for (std::size_t p = 0; p < pixels.size() / 4; ++p) EXPECT_EQ(out[4 * p + 3], pixels[4 * p + 3]);
}

TEST(ClippingColors, BlueWinsWhenTheThresholdsCross) {
  // With low 0.6 above high 0.4, grey 0.5 meets both tests and must come out blue, while 0.7
  // passes only the high test and comes out red.
  ClippingColorsKernel::Options options{0.6f, 0.4f};
  const auto out = run({0.5f, 0.5f, 0.5f, 1.0f, 0.7f, 0.7f, 0.7f, 1.0f}, &options);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out[c], kBlue[c]);
    EXPECT_EQ(out[4 + c], kRed[c]);
  }
}

TEST(ClippingColors, ConstructionDefaultsMarkOnlyZeroAndOne) {
  const std::vector<float> pixels = {0.0f, 0.0f, 0.0f, 1.0f, 0.01f, 0.01f, 0.01f, 1.0f,
                                     0.99f, 0.99f, 0.99f, 1.0f, 1.5f, 1.5f, 1.5f, 1.0f};
  // 0.01 and 0.99 stay unchanged while 0 turns blue and 1.5 red, so the defaults mark only at zero
  // and one or beyond.
  const auto out = run(pixels, nullptr);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out[c], kBlue[c]);
    EXPECT_EQ(out[4 + c], 0.01f);
    EXPECT_EQ(out[8 + c], 0.99f);
    EXPECT_EQ(out[12 + c], kRed[c]);
  }
}

}  // namespace
