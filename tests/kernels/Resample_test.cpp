// Resampling: the pass kernel and sampled_color are exact for equal sizes; the four filters
// against host references written from their formulas, and against OpenCV.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

cv::Vec4f texel(const cv::Mat& m, int x, int y) {
  return m.at<cv::Vec4f>(std::clamp(y, 0, m.rows - 1), std::clamp(x, 0, m.cols - 1));
}

// Host references of the filters: coordinates in source texels, shifted by -0.1.
cv::Vec4f bilinear(const cv::Mat& m, double x, double y) {
  x -= 0.1, y -= 0.1;
  const int u = static_cast<int>(std::floor(x)), v = static_cast<int>(std::floor(y));
  const double fx = x - u, fy = y - v;
  cv::Vec4f r;
  for (int c = 0; c < 4; ++c) {
    const double top = texel(m, u, v)[c] * (1 - fx) + texel(m, u + 1, v)[c] * fx;
    const double bottom = texel(m, u, v + 1)[c] * (1 - fx) + texel(m, u + 1, v + 1)[c] * fx;
    r[c] = static_cast<float>(top * (1 - fy) + bottom * fy);
  }
  return r;
}

double bspline(double t, int k) {
  // Uniform cubic B-spline weights of the four taps at -1, 0, 1, 2 for a fraction t.
  const double s = 1 - t;
  switch (k) {
    case 0: return s * s * s / 6;
    case 1: return (3 * t * t * t - 6 * t * t + 4) / 6;
    case 2: return (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
    default: return t * t * t / 6;
  }
}

cv::Vec4f bicubic(const cv::Mat& m, double x, double y) {
  x -= 0.1, y -= 0.1;
  const int u = static_cast<int>(std::floor(x)), v = static_cast<int>(std::floor(y));
  const double fx = x - u, fy = y - v;
  cv::Vec4f r(0, 0, 0, 0);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const double w = bspline(fx, i) * bspline(fy, j);
      r += texel(m, u + i - 1, v + j - 1) * static_cast<float>(w);
    }
  return r;
}

cv::Vec4f box(const cv::Mat& m, double x, double y) {
  const int u = static_cast<int>(std::floor(x - 0.1)), v = static_cast<int>(std::floor(y - 0.1));
  cv::Vec4f r(0, 0, 0, 0);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) r += texel(m, u + i, v + j);
  return cv::Vec4f(r[0] / 9, r[1] / 9, r[2] / 9, 1.0f);
}

cv::Mat reference(const cv::Mat& src, int w, int h, cv::Vec4f (*filter)(const cv::Mat&, double, double)) {
  cv::Mat out(h, w, CV_32FC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double sx = static_cast<double>(x) / (w - 1) * (src.cols - 1);
      const double sy = static_cast<double>(y) / (h - 1) * (src.rows - 1);
      out.at<cv::Vec4f>(y, x) = filter(src, sx, sy);
    }
  return out;
}

cv::Mat resample(const cv::Mat& src, int w, int h, int mode) {
  auto source = test::upload(src);
  auto destination = test::make(w, h);
  ResampleKernel(test::queue(), source, destination, mode).process();
  return test::download(destination);
}

TEST(Resample, PassIsExactForEqualSizes) {
  cv::Mat src = test::random_image(37, 23, 1, -2.0f, 3.0f);
  auto source = test::upload(src);
  auto destination = test::make(37, 23);
  PassKernel(test::queue(), source, destination).process();
  EXPECT_EQ(test::max_difference(test::download(destination), src), 0.0);
}

TEST(Resample, PassHalvesWithTheShiftedBilinearRead) {
  cv::Mat src = test::random_image(4, 4, 2);
  auto destination = test::make(2, 2);
  PassKernel(test::queue(), test::upload(src), destination).process();
  cv::Mat got = test::download(destination);
  // Texel (0, 0) reads source (0, 0) exactly (the read at -0.1 clamps); texel (1, 1) reads
  // source coordinate 2.9: 0.9 of texel 3 and 0.1 of texel 2 along each axis.
  EXPECT_LT(cv::norm(got.at<cv::Vec4f>(0, 0) - src.at<cv::Vec4f>(0, 0)), 1e-6);
  cv::Vec4f expected = src.at<cv::Vec4f>(3, 3) * 0.81f + src.at<cv::Vec4f>(3, 2) * 0.09f +
                       src.at<cv::Vec4f>(2, 3) * 0.09f + src.at<cv::Vec4f>(2, 2) * 0.01f;
  EXPECT_LT(cv::norm(got.at<cv::Vec4f>(1, 1) - expected), 1e-5);
}

TEST(Resample, FiltersMatchTheirFormulas) {
  cv::Mat src = test::random_image(19, 13, 3, -0.5f, 1.5f);
  struct Case {
    int mode;
    cv::Vec4f (*filter)(const cv::Mat&, double, double);
    int w, h;
  };
  const Case cases[] = {
      {TSRN_Bilinear, bilinear, 19, 13},  // equal sizes still filter: 0.9 c[x] + 0.1 c[x - 1]
      {TSRN_Bilinear, bilinear, 31, 9},  {TSRN_Bicubic, bicubic, 31, 9},   {TSRN_Bicubic, bicubic, 19, 13},
      {TSRN_BoxAverage, box, 7, 21},     {TSRN_BoxAverage, box, 19, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.w << "x" << c.h);
    EXPECT_LT(test::max_difference(resample(src, c.w, c.h, c.mode), reference(src, c.w, c.h, c.filter)), 2e-5);
  }
}

TEST(Resample, ConstantImagesStayConstant) {
  const cv::Vec4f colour(0.25f, -0.5f, 3.0f, 0.75f);
  cv::Mat src(17, 29, CV_32FC4, colour);
  for (int mode : {TSRN_Bilinear, TSRN_Bicubic, TSRN_Smooth_Bicubic, TSRN_BoxAverage}) {
    for (auto [w, h] : {std::pair{29, 17}, std::pair{50, 41}, std::pair{8, 5}}) {
      cv::Mat expected(h, w, CV_32FC4, colour);
      // The box average writes alpha 1.
      if (mode == TSRN_BoxAverage) expected.setTo(cv::Vec4f(colour[0], colour[1], colour[2], 1.0f));
      EXPECT_LT(test::max_difference(resample(src, w, h, mode), expected), 1e-5) << mode << " " << w << "x" << h;
    }
  }
}

TEST(Resample, MatchesOpenCvResizeAwayFromTheBorders) {
  // Our filters align the first and last texels of both images and read 0.1 texel early;
  // OpenCV aligns texel areas. On a smooth image the two differ by the slope times that offset,
  // at most 0.5 texel here, so the tolerance is half the largest step between neighbours plus
  // what the B-spline's smoothing takes off the peaks.
  cv::Mat src = test::smooth_image(48, 40, 9.0f);
  for (auto [mode, cv_mode] : {std::pair{TSRN_Bilinear, cv::INTER_LINEAR}, std::pair{TSRN_Bicubic, cv::INTER_CUBIC}}) {
    for (auto [w, h] : {std::pair{96, 80}, std::pair{30, 25}}) {
      cv::Mat expected;
      cv::resize(src, expected, cv::Size(w, h), 0, 0, cv_mode);
      const cv::Rect inner(4, 4, w - 8, h - 8);
      EXPECT_LT(test::max_difference(resample(src, w, h, mode), expected, inner, 3), 0.03) << mode << " " << w;
    }
  }
}

TEST(Resample, InPlaceAndUnknownModes) {
  cv::Mat src = test::random_image(19, 13, 5, -0.5f, 1.5f);
  auto texture = test::upload(src);
  ResampleKernel(test::queue(), texture, texture, TSRN_Bicubic).process();
  EXPECT_LT(test::max_difference(test::download(texture), reference(src, 19, 13, bicubic)), 2e-5);
  // A mode outside the table filters bilinearly.
  EXPECT_LT(test::max_difference(resample(src, 25, 9, 17), reference(src, 25, 9, bilinear)), 2e-5);
}

TEST(Resample, ADestinationOneTexelWideReadsTheFirstColumn) {
  cv::Mat src = test::random_image(8, 6, 4);
  cv::Mat got = resample(src, 1, 6, TSRN_Bilinear);
  for (int y = 0; y < 6; ++y) {
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(got.at<cv::Vec4f>(y, 0)[c]));
  }
  EXPECT_LT(test::max_difference(got, reference(src, 1, 6, [](const cv::Mat& m, double, double y) {
              return bilinear(m, 0.0, y);
            }).colRange(0, 1)),
            1e-5);
}

}  // namespace
}  // namespace tessaran
