// The geometric transform against OpenCV's warpAffine with the same map, and the perspective
// warp kernel with an identity matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "gpu/MemoryHolder.h"
#include "gpu/TransformKernel.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

// The kernel's map from a destination texel to a source position, in OpenCV's pixel-centre
// coordinates, as a 2 x 3 affine matrix (it is affine in the texel indices).
cv::Mat inverse_map(const TransformKernel::Options& o, int w, int h) {
  const double ix = o.scale_x > 0 ? 1.0 / o.scale_x : 100000.0, iy = o.scale_y > 0 ? 1.0 / o.scale_y : 100000.0;
  const double aspect = (w * static_cast<double>(o.scale_x)) / (h * static_cast<double>(o.scale_y));
  const double c = std::cos(o.angle), s = std::sin(o.angle);
  auto at = [&](double gx, double gy) {
    const double u = (gx + 0.5) / w + o.x - 0.5;
    const double v = ((gy + 0.5) / h + o.y - 0.5) / aspect;
    const double u1 = ix * (c * u + s * v), v1 = iy * (-s * u + c * v) * aspect;
    return cv::Point2d((u1 + 0.5) * w - 0.5, (v1 + 0.5) * h - 0.5);
  };
  const cv::Point2d p0 = at(0, 0), px = at(1, 0), py = at(0, 1);
  return (cv::Mat_<double>(2, 3) << px.x - p0.x, py.x - p0.x, p0.x, px.y - p0.y, py.y - p0.y, p0.y);
}

cv::Mat transform(const cv::Mat& src, const TransformKernel::Options& options) {
  auto destination = test::make(src.cols, src.rows);
  TransformKernel(test::queue(), options, test::upload(src), destination).process();
  return test::download(destination);
}

TEST(Transform, SubpixelShiftAndRotationMatchWarpAffine) {
  cv::Mat src = test::smooth_image(64, 36, 5.0f);
  for (const TransformKernel::Options& o : {TransformKernel::Options{0.1f / 64, 0, 0, 1, 1},
                                            TransformKernel::Options{0, 0.1f / 36, 0.05f, 1, 1},
                                            TransformKernel::Options{0.02f, -0.03f, -0.1f, 1.1f, 0.9f}}) {
    SCOPED_TRACE(testing::Message() << o.x << " " << o.y << " " << o.angle);
    cv::Mat expected;
    cv::warpAffine(src, expected, inverse_map(o, 64, 36), src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    // OpenCV quantises positions to 1/32 texel; the image's slope is below 0.1 per texel.
    EXPECT_LT(test::max_difference(transform(src, o), expected, cv::Rect(6, 6, 52, 24)), 3e-3);
  }
}

// The kernel's bilinear read at its own position, worked out on the host in double precision
// (texel centres at whole numbers, reads clamped to the edge), for float and half-float frames
// whose width is not a whole number of strips, in place. Texels whose position lies within a
// hair of the frame's edge are left out (float and double may decide them differently).
TEST(Transform, MatchesTheHostBilinearReadInFloatAndHalfFrames) {
  const TransformKernel::Options o{-0.012f, 0.004f, 0.03f, 1.07f, 0.96f};
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    const bool half = format == TextureDesc::rgba16float;
    SCOPED_TRACE(half ? "half" : "float");
    const int w = 37, h = 11;
    auto texture = test::upload(test::random_image(w, h, 5), format);
    const cv::Mat in = test::download(texture);  // as stored
    TransformKernel(test::queue(), o, texture, texture).process();
    const cv::Mat out = test::download(texture);

    const double ix = 1.0 / o.scale_x, iy = 1.0 / o.scale_y;
    const double aspect = (w * static_cast<double>(o.scale_x)) / (h * static_cast<double>(o.scale_y));
    const double c = std::cos(o.angle), s = std::sin(o.angle);
    int compared = 0, black = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5) / w + o.x - 0.5, v = ((y + 0.5) / h + o.y - 0.5) / aspect;
        const double px = (ix * (c * u + s * v) + 0.5) * w, py = (iy * (-s * u + c * v) * aspect + 0.5) * h;
        const auto got = out.at<cv::Vec4f>(y, x);
        const double margin = 1e-3;
        if (px < -margin || py < -margin || px >= w + margin || py >= h + margin) {
          EXPECT_EQ(got, cv::Vec4f(0, 0, 0, 1)) << x << "," << y;
          ++black;
          continue;
        }
        if (px < margin || py < margin || px >= w - margin || py >= h - margin) continue;
        const double qx = px - 0.5, qy = py - 0.5;
        const int bx = static_cast<int>(std::floor(qx)), by = static_cast<int>(std::floor(qy));
        const double fx = qx - bx, fy = qy - by;
        auto texel = [&](int tx, int ty, int ch) {
          return static_cast<double>(in.at<cv::Vec4f>(std::clamp(ty, 0, h - 1), std::clamp(tx, 0, w - 1))[ch]);
        };
        for (int ch = 0; ch < 4; ++ch) {
          const double top = texel(bx, by, ch) * (1 - fx) + texel(bx + 1, by, ch) * fx;
          const double bottom = texel(bx, by + 1, ch) * (1 - fx) + texel(bx + 1, by + 1, ch) * fx;
          ASSERT_NEAR(got[ch], top * (1 - fy) + bottom * fy, half ? 1e-3 : 1e-4) << x << "," << y << " ch " << ch;
        }
        ++compared;
      }
    EXPECT_GT(compared, w * h * 3 / 4);
    EXPECT_GT(black, 0);  // the zoom out uncovers the top and bottom rows
  }
}

TEST(Transform, IdentityShiftScaleAndTurn) {
  cv::Mat src = test::random_image(32, 18, 41);
  EXPECT_LT(test::max_difference(transform(src, {}), src), 1e-6);

  // Half a width to the right: the image moves left and opaque black fills the right half.
  cv::Mat shifted = transform(src, {0.5f, 0, 0, 1, 1});
  EXPECT_LT(test::max_difference(shifted, src.colRange(16, 32).clone(), cv::Rect(0, 0, 16, 18)) , 1e-6);
  EXPECT_EQ(shifted.at<cv::Vec4f>(9, 20), cv::Vec4f(0, 0, 0, 1));

  // Scale 0.5: the whole image at half size, centred in black.
  cv::Mat small = transform(src, {0, 0, 0, 0.5f, 0.5f});
  EXPECT_EQ(small.at<cv::Vec4f>(1, 1), cv::Vec4f(0, 0, 0, 1));
  EXPECT_NE(small.at<cv::Vec4f>(9, 16), cv::Vec4f(0, 0, 0, 1));

  // A quarter turn of a 16:9 frame keeps the aspect: the corners fall outside and are black.
  cv::Mat turned = transform(src, {0, 0, static_cast<float>(std::numbers::pi / 2), 1, 1});
  EXPECT_EQ(turned.at<cv::Vec4f>(0, 0), cv::Vec4f(0, 0, 0, 1));
  EXPECT_EQ(turned.at<cv::Vec4f>(17, 31), cv::Vec4f(0, 0, 0, 1));

  // Source and destination may be one texture; no destination does nothing.
  auto texture = test::upload(src);
  TransformKernel(test::queue(), {0.5f, 0, 0, 1, 1}, texture, texture).process();
  EXPECT_LT(test::max_difference(test::download(texture), shifted), 1e-6);
  TransformKernel(test::queue(), {}, texture, nullptr).process();

  // Options that are not numbers give black, not a read at an undefined position.
  cv::Mat broken = transform(src, {0, 0, INFINITY, NAN, 1});
  EXPECT_EQ(broken.at<cv::Vec4f>(5, 5), cv::Vec4f(0, 0, 0, 1));
}

TEST(Warp, IdentityMatrixCopies) {
  cv::Mat src = test::random_image(20, 12, 42);
  auto source = test::upload(src);
  auto destination = test::make(20, 12);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto matrix = MemoryHolder::Make(test::queue(), identity, sizeof(identity));
  Kernel warp(test::queue(), "kernel_warp", source, destination,
              [&](CommandEncoder& encoder) { encoder.bind_memory(matrix, 2); });
  warp.process();
  EXPECT_EQ(test::max_difference(test::download(destination), src), 0.0);
}

}  // namespace
}  // namespace tessaran
