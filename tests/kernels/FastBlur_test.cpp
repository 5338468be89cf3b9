// The fast blur on the GPU against a host evaluation of its two passes (merged taps read
// bilinearly with the library's -0.1 shift, rounded to half floats in between).
#include <gtest/gtest.h>

#include "gpu/FastBlur.h"
#include "gpu/ResampleKernel.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

cv::Vec4f bilinear(const cv::Mat& m, float x, float y) {
  x -= 0.1f, y -= 0.1f;
  const int u = static_cast<int>(std::floor(x)), v = static_cast<int>(std::floor(y));
  const float fx = x - u, fy = y - v;
  auto t = [&](int i, int j) { return m.at<cv::Vec4f>(std::clamp(j, 0, m.rows - 1), std::clamp(i, 0, m.cols - 1)); };
  return (t(u, v) * (1 - fx) + t(u + 1, v) * fx) * (1 - fy) + (t(u, v + 1) * (1 - fx) + t(u + 1, v + 1) * fx) * fy;
}

cv::Mat line_pass(const cv::Mat& in, const FastBlurTaps& taps, bool horizontal) {
  cv::Mat out(in.size(), CV_32FC4);
  for (int y = 0; y < in.rows; ++y)
    for (int x = 0; x < in.cols; ++x) {
      cv::Vec4f sum(0, 0, 0, 0);
      for (int i = 0; i < taps.samples; ++i) {
        const float d = taps.offsets[i];
        float x0 = x, y0 = y, x1 = x, y1 = y;
        if (horizontal) x0 += d, x1 -= d;
        else y0 += d, y1 -= d;
        // A tap outside the image reads the centre.
        if (x0 < 0 || x0 > in.cols - 1) x0 = x;
        if (x1 < 0 || x1 > in.cols - 1) x1 = x;
        if (y0 < 0 || y0 > in.rows - 1) y0 = y;
        if (y1 < 0 || y1 > in.rows - 1) y1 = y;
        sum += (bilinear(in, x0, y0) + bilinear(in, x1, y1)) * taps.weights[i];
      }
      out.at<cv::Vec4f>(y, x) = sum;
    }
  return out;
}

cv::Mat to_half(const cv::Mat& m) {
  cv::Mat h, f;
  m.convertTo(h, CV_16FC4);
  h.convertTo(f, CV_32FC4);
  return f;
}

cv::Mat reference(const cv::Mat& src, float radius, int kind) {
  const FastBlurTaps taps = make_fast_blur_taps(radius, kind);
  return line_pass(to_half(line_pass(src, taps, true)), taps, false);
}

cv::Mat blur(const cv::Mat& src, float radius, int kind = 0) {
  auto destination = test::make(src.cols, src.rows);
  FastBlur(test::queue(), test::upload(src), destination, radius, kind).process();
  return test::download(destination);
}

TEST(FastBlur, MatchesTheTwoPassFormula) {
  // Widths that end a row inside a 16-texel strip and on a strip's end (no padding).
  for (auto [width, height] : {std::pair{41, 29}, std::pair{64, 33}}) {
    cv::Mat src = test::random_image(width, height, 8, 0.0f, 1.0f);
    // Radius 24 of the B-spline kind has the longest list (28 merged taps reaching 55 texels).
    for (auto [radius, kind] : {std::pair{1.3f, 0}, std::pair{2.0f, 0}, std::pair{10.0f, 0}, std::pair{24.0f, 0},
                                std::pair{1.3f, 1}, std::pair{10.0f, 1}, std::pair{24.0f, 1}}) {
      // One half-float ulp at 1.0 is 1e-3; sums in another order may round the other way.
      EXPECT_LT(test::max_difference(blur(src, radius, kind), reference(src, radius, kind)), 1.5e-3)
          << width << "x" << height << " radius " << radius << " kind " << kind;
    }
  }
}

// The plane form against the same two-pass formula on one channel, without the half-float
// rounding between the passes (its rows stay in floats), into another plane and in place; it
// declines the radii it cannot run.
TEST(FastBlur, PlaneFormMatchesTheTwoPassFormulaOnOneChannel) {
  // Widths whose middle strips load their whole line as vectors (200) and whose strips all clamp
  // (7); heights that leave the columns pass's last work item fewer rows than it takes.
  for (auto [width, height] : {std::pair{41, 29}, std::pair{64, 33}, std::pair{7, 5}, std::pair{200, 70}}) {
    cv::Mat src = test::random_image(width, height, 10, -0.5f, 1.5f);
    const int stride = (width + 15) / 16 * 16;
    std::vector<float> plane(static_cast<std::size_t>(stride) * height, 0.0f);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) plane[static_cast<std::size_t>(y) * stride + x] = src.at<cv::Vec4f>(y, x)[0];
    // 8.5 is the edge detector's detail blur at the defaults; 16 is its widest.
    for (float radius : {1.0f, 2.0f, 8.5f, 16.0f}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius);
      const std::size_t bytes = plane.size() * sizeof(float);
      auto in = MemoryHolder::Make(test::queue(), plane.data(), bytes);
      auto out = MemoryHolder::Make(test::queue(), nullptr, bytes);
      FastBlur fast(test::queue(), nullptr, nullptr, radius);
      ASSERT_TRUE(fast.plane_ready());
      ASSERT_TRUE(fast.process_plane(in, out, stride, width, height));
      std::vector<float> got(plane.size());
      ASSERT_FALSE(out->get_contents(got.data(), bytes));
      const FastBlurTaps taps = make_fast_blur_taps(radius, 0);
      const cv::Mat want = line_pass(line_pass(src, taps, true), taps, false);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_NEAR(got[static_cast<std::size_t>(y) * stride + x], want.at<cv::Vec4f>(y, x)[0], 1e-5f)
              << x << "," << y;
      // In place (the edge detector blurs its planes so): the rows pass has read the plane before
      // the columns pass writes it, so the result is the same to the bit.
      ASSERT_TRUE(fast.process_plane(in, in, stride, width, height));
      std::vector<float> in_place(plane.size());
      ASSERT_FALSE(in->get_contents(in_place.data(), bytes));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * stride + x;
          ASSERT_EQ(in_place[i], got[i]) << "in place " << x << "," << y;
        }
    }
  }
  // A zero radius copies and a wide one shrinks the image first: both are the image passes'.
  for (float radius : {0.0f, -1.0f, 40.0f}) {
    FastBlur fast(test::queue(), nullptr, nullptr, radius);
    EXPECT_FALSE(fast.plane_ready()) << radius;
    auto buffer = MemoryHolder::Make(test::queue(), nullptr, 16 * 4 * sizeof(float));
    EXPECT_FALSE(fast.process_plane(buffer, buffer, 16, 16, 4)) << radius;
  }
}

// The enlargement back from the working size reads strips of two source rows: the same texels
// as the bilinear resample, which its own tests hold to the four-read formula. Ratios of the
// blur's scales, sizes that end inside a strip and a strip wider than its source run.
TEST(FastBlur, StripEnlargementMatchesTheBilinearResample) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {{20, 11, 41, 23}, {8, 5, 128, 80}, {3, 2, 53, 37}, {37, 19, 41, 20}, {60, 34, 960, 540}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
    auto source = test::upload(test::random_image(c.sw, c.sh, 12, -0.5f, 1.5f), TextureDesc::rgba16float);
    auto got = test::make(c.w, c.h);
    auto want = test::make(c.w, c.h);
    Function(test::queue(), "kernel_convolve2_enlarge").execute([&](CommandEncoder& e) {
      e.bind_texture(source, 0);
      e.bind_texture(got, 1);
      return CommandEncoder::Size{static_cast<std::uint64_t>(c.w + 15) / 16, static_cast<std::uint64_t>(c.h), 1};
    });
    ResampleKernel(test::queue(), source, want, TSRN_Bilinear).process();
    // The sampler derives its weights from the coordinate in its own rounding: a few float ulps
    // of the texel values apart at the widest ratio.
    EXPECT_LT(test::max_difference(test::download(got), test::download(want)), 1e-4);
  }
}

// The blur left at its working size, read bilinearly at the destination's size, is what
// process() enlarges into the destination; where the blur does not shrink (small radius, zero
// radius, a working size equal to the destination's) it is the destination's own result.
TEST(FastBlur, UnenlargedResultReadBilinearlyIsTheEnlargedBlur) {
  struct Case {
    int w, h;
    float radius;
    bool shrinks;
  } cases[] = {{97, 61, 40.0f, true}, {200, 120, 268.8f, true}, {53, 37, 10.0f, false}, {40, 30, 0.0f, false},
               {3, 2, 100.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
    auto source = test::upload(test::random_image(c.w, c.h, 14, -0.5f, 1.5f));
    auto want = test::make(c.w, c.h);
    FastBlur(test::queue(), source, want, c.radius).process();
    FastBlur blur(test::queue(), nullptr, nullptr, c.radius);
    const auto small = blur.process_unenlarged(source, want->get_desc());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->get_width() < static_cast<std::uint64_t>(c.w), c.shrinks);
    if (!c.shrinks) {
      EXPECT_EQ(test::max_difference(test::download(small), test::download(want)), 0.0);
      continue;
    }
    auto got = test::make(c.w, c.h);
    ResampleKernel(test::queue(), small, got, TSRN_Bilinear).process();
    // The sampler's own rounding of its weights, as for the strip enlargement.
    EXPECT_LT(test::max_difference(test::download(got), test::download(want)), 1e-4);
  }
}

TEST(FastBlur, RadiusZeroCopiesAndOneBlurServesTwoRadii) {
  cv::Mat src = test::random_image(23, 17, 9, -1.0f, 2.0f);
  EXPECT_EQ(test::max_difference(blur(src, 0.0f), src), 0.0);
  EXPECT_EQ(test::max_difference(blur(src, -4.0f), src), 0.0);

  auto source = test::upload(src);
  auto destination = test::make(23, 17);
  FastBlur fast(test::queue(), source, destination, 40.0f);
  EXPECT_FLOAT_EQ(fast.get_options().scale, 2.0f);
  fast.set_radius(2.0f);
  EXPECT_FLOAT_EQ(fast.get_options().scale, 1.0f);
  fast.process();
  EXPECT_LT(test::max_difference(test::download(destination), reference(src, 2.0f, 0)), 1.5e-3);
}

TEST(FastBlur, ConstantImagesStayConstantAtEveryScale) {
  const cv::Vec4f colour(0.3f, 0.6f, 0.9f, 1.0f);
  cv::Mat src(48, 64, CV_32FC4, colour);
  cv::Mat expected(48, 64, CV_32FC4, colour);
  for (float radius : {5.0f, 30.0f, 70.0f, 150.0f}) {
    EXPECT_LT(test::max_difference(blur(src, radius), expected), 2e-3) << radius;
  }
  // A radius so wide that the working size would truncate to nothing keeps one texel.
  cv::Mat tiny(6, 5, CV_32FC4, colour);
  EXPECT_LT(test::max_difference(blur(tiny, 5000.0f), cv::Mat(6, 5, CV_32FC4, colour)), 2e-3);
}

TEST(FastBlur, WorksInPlaceAndSmoothsNoise) {
  cv::Mat src = test::random_image(40, 30, 10);
  auto texture = test::upload(src);
  FastBlur(test::queue(), texture, texture, 6.0f).process();
  cv::Mat got = test::download(texture);
  EXPECT_LT(test::max_difference(got, reference(src, 6.0f, 0)), 1.5e-3);
  cv::Scalar mean, deviation, mean_in, deviation_in;
  cv::meanStdDev(got, mean, deviation);
  cv::meanStdDev(src, mean_in, deviation_in);
  EXPECT_LT(deviation[0], deviation_in[0] * 0.3);
}

}  // namespace
}  // namespace tessaran
