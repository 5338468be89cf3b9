// Output blend, white balance and gate weave against host references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "framework/GateWeave.h"
#include "framework/OutputBlend.h"
#include "framework/WhiteBalance.h"
#include "framework/support/FrameworkTest.h"
#include "gpu/TextureTransfer.h"

namespace tessaran {
namespace {

using test::gpu_queue;

cv::Mat to_mat(const std::vector<float>& pixels, int width, int height) {
  return cv::Mat(height, width, CV_32FC4, const_cast<float*>(pixels.data())).clone();
}

TEST(OutputBlend, MatchesAddWeightedWithTheSourceAlpha) {
  const int w = 33, h = 17;
  const auto processed = test::random_frame(w, h, 1);
  const auto unprocessed = test::random_frame(w, h, 2);
  auto processed_texture = test::make_texture(processed, w, h);
  auto destination = test::make_empty(w, h);
  State state;
  state.output.opacity.value = 30.0f;
  OutputBlendKernel blend(gpu_queue(), state, test::make_texture(unprocessed, w, h));
  blend.process(processed_texture, destination);
  const auto out = test::read_pixels(destination);

  cv::Mat expected;
  cv::addWeighted(to_mat(processed, w, h), 0.3, to_mat(unprocessed, w, h), 0.7, 0.0, expected);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto e = expected.at<cv::Vec4f>(y, x);
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], e[c], 1e-6) << x << "," << y;
      ASSERT_EQ(out[i + 3], unprocessed[i + 3]);
    }
}

TEST(OutputBlend, OpacityEndsAndResampledUnprocessedSource) {
  const int w = 8, h = 6;
  const auto processed = test::random_frame(w, h, 3);
  const auto unprocessed = test::random_frame(w, h, 4);
  for (float opacity : {0.0f, 100.0f}) {
    State state;
    state.output.opacity.value = opacity;
    auto destination = test::make_empty(w, h);
    OutputBlendKernel blend(gpu_queue(), state, test::make_texture(unprocessed, w, h));
    blend.process(test::make_texture(processed, w, h), destination);
    const auto out = test::read_pixels(destination);
    const auto& expected = opacity == 0.0f ? unprocessed : processed;
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_NEAR(out[i], i % 4 == 3 ? unprocessed[i] : expected[i], 1e-6) << opacity << " " << i;
  }
  // An unprocessed frame of another size is resampled: a flat one stays flat.
  State state;
  state.output.opacity.value = 0.0f;
  auto destination = test::make_empty(w, h);
  OutputBlendKernel blend(gpu_queue(), state, test::make_flat(3, 2, 0.25f, 0.5f, 0.75f, 0.5f));
  blend.process(test::make_texture(processed, w, h), destination);
  const auto out = test::read_pixels(destination);
  const float flat[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], flat[i % 4], 1e-6) << i;
}

// The blend written straight into the host's rows gives, bit for bit, what the blend into a
// float destination gives, in every row layout a host hands over, and touches nothing but the
// pixels of the rows. Widths that are no multiple of a strip test the ends of rows.
TEST(OutputBlend, IntoRowsGivesWhatTheDestinationGets) {
  enum Unprocessed { same_size, other_size, none };
  struct Case {
    const char* name;
    int w, h;
    float opacity;
    Unprocessed unprocessed;
    TextureDesc::PixelFormat format;  // of the processed and unprocessed frames
    std::int64_t padding;             // bytes after the pixels of each row
    bool bottom_up;
  };
  const Case cases[] = {
      {"packed", 37, 9, 30.0f, same_size, TextureDesc::rgba32float, 0, false},
      {"half frames", 37, 9, 65.0f, same_size, TextureDesc::rgba16float, 0, false},
      {"padded bottom-up", 21, 7, 30.0f, same_size, TextureDesc::rgba32float, 48, true},
      {"full opacity", 16, 5, 100.0f, same_size, TextureDesc::rgba32float, 16, false},
      {"zero opacity", 16, 5, 0.0f, same_size, TextureDesc::rgba16float, 0, true},
      {"resampled unprocessed", 19, 6, 40.0f, other_size, TextureDesc::rgba32float, 0, false},
      {"no unprocessed", 19, 6, 40.0f, none, TextureDesc::rgba32float, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto processed = test::random_frame(c.w, c.h, 11, -0.5f, 3.0f);
    const auto unprocessed = test::random_frame(c.w, c.h, 12, -0.5f, 3.0f);
    State state;
    state.output.opacity.value = c.opacity;
    std::shared_ptr<TextureHolder> unprocessed_texture;
    if (c.unprocessed == same_size) unprocessed_texture = test::make_texture(unprocessed, c.w, c.h, c.format);
    if (c.unprocessed == other_size) unprocessed_texture = test::make_texture(unprocessed, c.h, c.w, c.format);
    const auto processed_texture = test::make_texture(processed, c.w, c.h, c.format);
    OutputBlendKernel blend(gpu_queue(), state, unprocessed_texture);
    auto destination = test::make_empty(c.w, c.h);
    blend.process(processed_texture, destination);
    const auto expected = test::read_pixels(destination);

    const std::int64_t pitch = c.w * 16 + c.padding;
    const std::size_t span = static_cast<std::size_t>(pitch) * c.h, margin = 64;
    std::vector<unsigned char> memory(span + 2 * margin, 0xA5);
    const auto row = [&](int y) {
      return memory.data() + margin + pitch * (c.bottom_up ? c.h - 1 - y : y);
    };
    auto rows = OutputRows::wrap(gpu_queue(), row(0), c.w, c.h, c.bottom_up ? -pitch : pitch, span);
    ASSERT_TRUE(rows);
    blend.process_into_rows(processed_texture, *rows);
    ASSERT_FALSE(rows->finish());

    std::size_t wrong = 0, touched = 0;
    std::vector<bool> pixel_byte(memory.size(), false);
    for (int y = 0; y < c.h; ++y) {
      EXPECT_EQ(0, std::memcmp(row(y), &expected[static_cast<std::size_t>(y) * c.w * 4], c.w * 16)) << "row " << y;
      std::fill_n(pixel_byte.begin() + (row(y) - memory.data()), c.w * 16, true);
    }
    for (std::size_t k = 0; k < memory.size(); ++k) touched += !pixel_byte[k] && memory[k] != 0xA5;
    EXPECT_EQ(touched, 0u);

    // Full opacity passes the processed colour exactly, with the unprocessed alpha.
    if (c.opacity == 100.0f) {
      const auto half_processed = test::read_pixels(processed_texture);
      const auto half_unprocessed = test::read_pixels(unprocessed_texture);
      for (std::size_t i = 0; i < expected.size(); ++i)
        wrong += expected[i] != (i % 4 == 3 ? half_unprocessed[i] : half_processed[i]);
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Host form of the white balance's reference white for a temperature and tint, in the kernel's
// LMS space; B maps LMS to RGB.
struct WhiteReference {
  double rgb[3];
};

WhiteReference illuminant_rgb(double t1, double t2) {
  const double x = 0.31271 - t1 * (t1 < 0 ? 0.1 : 0.05);
  const double y = 2.87 * x - 3 * x * x - 0.27509507 + 0.05 * t2;
  const double X = x / y, Y = 1.0, Z = (1 - x - y) / y;
  const double lms[3] = {0.7328 * X + 0.4296 * Y - 0.1624 * Z, -0.7036 * X + 1.6975 * Y + 0.0061 * Z,
                         0.0030 * X + 0.0136 * Y + 0.9834 * Z};
  const double B[3][3] = {{2.85847, -1.62879, -0.024891}, {-0.210182, 1.1582, 0.000324281},
                          {-0.041812, -0.118169, 1.06867}};
  WhiteReference r{};
  for (int i = 0; i < 3; ++i) r.rgb[i] = B[i][0] * lms[0] + B[i][1] * lms[1] + B[i][2] * lms[2];
  return r;
}

TEST(WhiteBalance, NeutralSettingsAreIdentityThenClamp) {
  const int w = 41, h = 13;
  const auto pixels = test::random_frame(w, h, 9, -0.5f, 2.0f);
  auto destination = test::make_empty(w, h);
  State state;
  WBKernel wb(gpu_queue(), state);
  wb.process(test::make_texture(pixels, w, h), destination);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i % 4 == 3)
      ASSERT_EQ(out[i], pixels[i]);
    else
      ASSERT_NEAR(out[i], std::clamp(pixels[i], 0.0f, 1.0f), 1e-5) << i;
  }
}

TEST(WhiteBalance, IlluminantOfTheTemperatureBecomesNeutral) {
  // von Kries: a surface lit by the illuminant the temperature describes comes out grey.
  for (float temperature : {100.0f, -60.0f}) {
    State state;
    state.input.wb.temperature.value = temperature;  // +100 maps to +0.8
    const float t1 = state.input.wb.temperature.mapped();
    const auto white = illuminant_rgb(t1, 0.0);
    const double peak = std::max({white.rgb[0], white.rgb[1], white.rgb[2]});
    std::vector<float> pixels;
    for (double level : {0.2, 0.5, 0.9})
      for (int c = 0; c < 4; ++c) pixels.push_back(c < 3 ? static_cast<float>(white.rgb[c] / peak * level) : 1.0f);
    auto destination = test::make_empty(3, 1);
    WBKernel wb(gpu_queue(), state);
    wb.process(test::make_texture(pixels, 3, 1), destination);
    const auto out = test::read_pixels(destination);
    for (int p = 0; p < 3; ++p) {
      const float* px = &out[p * 4];
      EXPECT_NEAR(px[0], px[1], 2e-4) << temperature << " pixel " << p;
      EXPECT_NEAR(px[2], px[1], 2e-4) << temperature << " pixel " << p;
      EXPECT_GT(std::fabs(pixels[p * 4] - pixels[p * 4 + 2]), 0.01f);  // it was coloured
    }
  }
}

TEST(GateWeave, ZeroWeaveKeepsACheckerboard) {
  const int w = 20, h = 12;
  std::vector<float> pixels(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) pixels[(y * w + x) * 4 + c] = ((x + y) % 2) ? 1.0f : 0.0f;
  auto texture = test::make_texture(pixels, w, h);
  State state;  // scale 1, no shift, no angle
  GateWeaveKernel weave(gpu_queue(), state);
  weave.process(texture, texture);  // in place, as in the post chain
  EXPECT_EQ(test::read_pixels(texture), pixels);
}

TEST(GateWeave, SmallShiftAndTurnMatchWarpAffine) {
  const int w = 64, h = 40;
  std::vector<float> pixels(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &pixels[(y * w + x) * 4];
      p[0] = 0.5f + 0.5f * std::sin(x * 0.21f) * std::cos(y * 0.17f);
      p[1] = static_cast<float>(x) / w;
      p[2] = static_cast<float>(y) / h;
      p[3] = 1.0f;
    }
  State state;
  auto& g = state.gate_weave;
  g.scale = 0.98f;
  g.translate_x = 0.02f;
  g.translate_y = -0.03f;
  g.angle = 0.01f;
  auto destination = test::make_flat(w, h, -1, -1, -1, -1);
  GateWeaveKernel weave(gpu_queue(), state);
  weave.process(test::make_texture(pixels, w, h), destination);
  const auto out = test::read_pixels(destination);

  // The kernel's read position for output texel (x, y), in source texel coordinates.
  const double s = g.scale, c = std::cos(g.angle), sn = std::sin(g.angle);
  cv::Mat M = (cv::Mat_<double>(2, 3) << s * c, s * sn, 0, -s * sn, s * c, 0);
  const double dx = 0.5 - w / 2.0, dy = 0.5 - h / 2.0;
  M.at<double>(0, 2) = s * c * dx + s * sn * dy + w * g.translate_x + w / 2.0 - 0.5;
  M.at<double>(1, 2) = -s * sn * dx + s * c * dy + h * g.translate_y + h / 2.0 - 0.5;
  cv::Mat expected;
  cv::warpAffine(to_mat(pixels, w, h), expected, M, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REFLECT);
  int compared = 0;
  for (int y = 3; y < h - 3; ++y)
    for (int x = 3; x < w - 3; ++x) {
      const auto e = expected.at<cv::Vec4f>(y, x);
      for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(out[(y * w + x) * 4 + ch], e[ch], 0.01) << x << "," << y;
      ++compared;
    }
  EXPECT_GT(compared, 1500);
}

// The kernel's bilinear read at its own position, worked out on the host in double precision,
// for float and half-float frames whose width is not a whole number of strips, in place as the
// post chain runs it. Texels whose position lies within a hair of the frame's edge are left
// out (float and double may decide them differently).
TEST(GateWeave, MatchesTheHostBilinearReadInFloatAndHalfFrames) {
  struct Case {
    TextureDesc::PixelFormat format;
    int w, h;
    float scale, x, y, angle;
    double tolerance;
  };
  const Case cases[] = {
      {TextureDesc::rgba32float, 37, 11, 1.004f, 0.0013f, -0.0021f, 0.0017f, 1e-4},
      {TextureDesc::rgba16float, 37, 11, 1.004f, 0.0013f, -0.0021f, 0.0017f, 1e-3},
      {TextureDesc::rgba32float, 70, 23, 0.93f, -0.031f, 0.017f, -0.08f, 1e-4},
      {TextureDesc::rgba16float, 70, 23, 0.93f, -0.031f, 0.017f, -0.08f, 1e-3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << (k.format == TextureDesc::rgba16float ? " half" : ""));
    auto texture = test::make_texture(test::random_frame(k.w, k.h, 7), k.w, k.h, k.format);
    const auto in = test::read_pixels(texture);  // as stored (rounded to half floats)
    State state;
    state.gate_weave.scale = k.scale;
    state.gate_weave.translate_x = k.x;
    state.gate_weave.translate_y = k.y;
    state.gate_weave.angle = k.angle;
    GateWeaveKernel weave(gpu_queue(), state);
    weave.process(texture, texture);
    const auto out = test::read_pixels(texture);

    const double c = std::cos(static_cast<double>(k.angle)), s = std::sin(static_cast<double>(k.angle));
    auto texel = [&](int x, int y, int ch) {
      x = std::clamp(x, 0, k.w - 1);
      y = std::clamp(y, 0, k.h - 1);
      return static_cast<double>(in[(static_cast<std::size_t>(y) * k.w + x) * 4 + ch]);
    };
    int compared = 0, kept = 0;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) {
        const double dx = x + 0.5 - k.w / 2.0, dy = y + 0.5 - k.h / 2.0;
        const double px = k.scale * (c * dx + s * dy) + k.x * k.w + k.w / 2.0 - 0.5;
        const double py = k.scale * (-s * dx + c * dy) + k.y * k.h + k.h / 2.0 - 0.5;
        const std::size_t i = (static_cast<std::size_t>(y) * k.w + x) * 4;
        const double margin = 1e-3;
        const bool inside = px >= -0.5 + margin && py >= -0.5 + margin && px <= k.w - 0.5 - margin &&
                            py <= k.h - 0.5 - margin;
        const bool outside = px < -0.5 - margin || py < -0.5 - margin || px > k.w - 0.5 + margin ||
                             py > k.h - 0.5 + margin;
        if (outside) {
          for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(out[i + ch], in[i + ch]) << x << "," << y;
          ++kept;
        }
        if (!inside) continue;
        const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py));
        const double fx = px - bx, fy = py - by;
        for (int ch = 0; ch < 4; ++ch) {
          const double top = texel(bx, by, ch) * (1 - fx) + texel(bx + 1, by, ch) * fx;
          const double bottom = texel(bx, by + 1, ch) * (1 - fx) + texel(bx + 1, by + 1, ch) * fx;
          ASSERT_NEAR(out[i + ch], top * (1 - fy) + bottom * fy, k.tolerance) << x << "," << y << " ch " << ch;
        }
        ++compared;
      }
    EXPECT_GT(compared, k.w * k.h * 3 / 4);
    if (k.angle < 0.0f) EXPECT_GT(kept, 0);  // the larger weave uncovers texels
  }
}

// Texels the weave uncovers show the source texel under them, whatever the destination held
// before (the post chain writes into a pooled texture that may hold another frame), as a run in
// place leaves them.
TEST(GateWeave, UncoveredTexelsShowTheSourceNotTheOldDestination) {
  const int w = 16, h = 8;
  State state;
  state.gate_weave.translate_x = 0.5f;  // the right half reads beyond the frame
  std::vector<float> pixels(w * h * 4);
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = 0.25f + 0.5f * static_cast<float>(i % w) / w;
  auto destination = test::make_flat(w, h, 0.125f, 0.125f, 0.125f, 1.0f);
  GateWeaveKernel weave(gpu_queue(), state);
  weave.process(test::make_texture(pixels, w, h), destination);
  const auto out = test::read_pixels(destination);
  for (int x = w / 2 + 1; x < w; ++x) EXPECT_FLOAT_EQ(out[(2 * w + x) * 4], pixels[(2 * w + x) * 4]) << x;
  // Covered texels read half a frame further right.
  EXPECT_FLOAT_EQ(out[(2 * w + 1) * 4], pixels[(2 * w + 1 + w / 2) * 4]);
}

}  // namespace
}  // namespace tessaran
