// The overlay kernel: fit (uniform scale, centred, truncated offset), compositing against a host
// reference, mirroring; and the overlay image cache: one decode per device, failures told once.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <stdexcept>

#include "common/Log.h"
#include "framework/OverlayImageCache.h"
#include "gpu/OverlayKernel.h"
#include "gpu/opencl/Context.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

using test::download;
using test::make;
using test::queue;
using test::upload;

cv::Mat flat(int width, int height, cv::Vec4f colour) { return cv::Mat(height, width, CV_32FC4, colour); }

TEST(OverlayKernel, FitsUniformlyAndCentres) {
  struct Case {
    int dw, dh;
    std::uint64_t w, h;
    float x, y;
  };
  // A 3840 x 2160 legend on common frames: shrunk to fit, kept when it fits, letterboxed.
  const Case cases[] = {
      {1920, 1080, 1920, 1080, 0.0f, 0.0f},
      {4096, 2160, 3840, 2160, 128.0f, 0.0f},
      {1080, 1080, 1080, 607, 0.0f, 236.5f},
  };
  const auto overlay = upload(flat(3840, 2160, {0.2f, 0.4f, 0.6f, 1.0f}));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
    OverlayKernel kernel(queue(), nullptr, make(c.dw, c.dh), overlay, {1.0f, false, false}, TSRN_Bicubic, true);
    ASSERT_NE(kernel.get_fitted_overlay(), nullptr);
    EXPECT_EQ(kernel.get_fitted_overlay()->get_width(), c.w);
    EXPECT_EQ(kernel.get_fitted_overlay()->get_height(), c.h);
    EXPECT_EQ(kernel.get_fitted_overlay()->get_desc().pixel_format, overlay->get_desc().pixel_format);
    EXPECT_FLOAT_EQ(kernel.get_offset().x, c.x);
    EXPECT_FLOAT_EQ(kernel.get_offset().y, c.y);
  }
}

TEST(OverlayKernel, HalfTexelOffsetPlacesTheOverlayOnTheRowBelow) {
  // 1080 x 1080: the fitted overlay covers rows 236 to 842 (offset 236.5 truncated).
  const cv::Vec4f base(0.1f, 0.1f, 0.1f, 1.0f), colour(0.9f, 0.5f, 0.25f, 1.0f);
  const auto source = upload(flat(1080, 1080, base));
  const auto destination = make(1080, 1080);
  OverlayKernel kernel(queue(), source, destination, upload(flat(3840, 2160, colour)), {1.0f, false, false},
                       TSRN_Bicubic, true);
  kernel.process();
  const cv::Mat out = download(destination);
  for (const auto& [row, expected] : {std::pair{235, base}, {236, colour}, {842, colour}, {843, base}}) {
    const auto p = out.at<cv::Vec4f>(row, 540);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], 1e-5) << "row " << row << " channel " << c;
  }
}

// The normal blend of `over` (already mixed with the base by its own alpha) at `opacity`.
cv::Vec4f reference(cv::Vec4f base, cv::Vec4f over, float opacity) {
  cv::Vec4f r;
  for (int c = 0; c < 4; ++c) r[c] = base[c] + (over[c] - base[c]) * over[3];
  const float a = opacity + base[3] * (1.0f - opacity);
  const float divisor = a <= 0.0f ? a + 1.0f : a;
  cv::Vec4f out;
  for (int c = 0; c < 3; ++c) {
    const float mixed = std::clamp((r[c] * opacity + base[c] * base[3] * (1.0f - opacity)) / divisor, 0.0f, 1.0f);
    out[c] = base[c] + std::clamp(opacity, 0.0f, 1.0f) * (mixed - base[c]);
  }
  out[3] = std::clamp(a, 0.0f, 1.0f);
  return out;
}

TEST(OverlayKernel, CompositesLikeTheHostReference) {
  // A 40 x 20 overlay on a 50 x 20 frame: no scaling, offset (5, 0). The fitted texture (the
  // resampler filters even at equal size) is read back and composited on the host.
  const int ow = 40, oh = 20, dw = 50, dh = 20;
  const cv::Mat frame = test::random_image(dw, dh, 11, -0.25f, 1.5f);
  const cv::Mat overlay = test::random_image(ow, oh, 12, 0.0f, 1.0f);
  struct Case {
    float opacity;
    bool h, v;
  };
  const Case cases[] = {{1.0f, false, false}, {0.5f, false, false}, {0.3f, true, false}, {1.0f, false, true},
                        {0.75f, true, true},  {0.0f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("opacity " + std::to_string(c.opacity) + " h " + std::to_string(c.h) + " v " + std::to_string(c.v));
    const auto destination = make(dw, dh);
    OverlayKernel kernel(queue(), upload(frame), destination, upload(overlay), {c.opacity, c.h, c.v}, TSRN_Bicubic,
                         true);
    ASSERT_FLOAT_EQ(kernel.get_offset().x, 5.0f);
    ASSERT_FLOAT_EQ(kernel.get_offset().y, 0.0f);
    kernel.process();
    const cv::Mat fitted = download(kernel.get_fitted_overlay());
    const cv::Mat out = download(destination);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        int cx = x - 5, cy = y;
        cv::Vec4f over(0, 0, 0, 0);
        if (cx >= 0 && cx < ow) {
          // A true mirror: the first column reads the last one.
          if (c.h) cx = ow - 1 - cx;
          if (c.v) cy = oh - 1 - cy;
          over = fitted.at<cv::Vec4f>(cy, cx);
        }
        const cv::Vec4f base = frame.at<cv::Vec4f>(y, x);
        const cv::Vec4f expected = reference(base, over, c.opacity);
        const cv::Vec4f got = out.at<cv::Vec4f>(y, x);
        for (int ch = 0; ch < 4; ++ch) ASSERT_NEAR(got[ch], expected[ch], 2e-5) << x << "," << y << " ch " << ch;
        if (c.opacity == 0.0f) {
          for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(got[ch], base[ch]) << "opacity 0 keeps the colour";
        }
        if (c.opacity == 1.0f) {
          // The normal blend clamps the whole frame, outside the overlay too.
          ASSERT_EQ(got[3], 1.0f);
          for (int ch = 0; ch < 3; ++ch) ASSERT_TRUE(got[ch] >= 0.0f && got[ch] <= 1.0f);
        }
      }
  }
}

TEST(OverlayKernel, WithoutAnOverlayItRefusesToRun) {
  // No overlay, or a destination too small to show any of it: nothing is dispatched, since the
  // shared kernel object would still hold an earlier run's overlay.
  const auto destination = make(8, 8);
  OverlayKernel none(queue(), upload(flat(8, 8, {0.5f, 0.5f, 0.5f, 1.0f})), destination, nullptr, {}, TSRN_Bicubic,
                     true);
  EXPECT_EQ(none.get_fitted_overlay(), nullptr);
  EXPECT_THROW(none.process(), std::runtime_error);
  OverlayKernel tiny(queue(), nullptr, make(1, 8), upload(flat(400, 20, {1, 1, 1, 1})), {}, TSRN_Bicubic, true);
  EXPECT_EQ(tiny.get_fitted_overlay(), nullptr);  // 1 x 0
  EXPECT_THROW(tiny.process(), std::runtime_error);
}

TEST(OverlayKernel, RefitsWhenTheDestinationChanges) {
  OverlayKernel kernel(queue(), nullptr, make(200, 100), upload(flat(40, 20, {1, 0, 0, 1})), {}, TSRN_Bicubic, true);
  const auto first = kernel.get_fitted_overlay();
  ASSERT_EQ(first->get_width(), 200u);
  kernel.set_destination(make(200, 100));
  EXPECT_EQ(kernel.get_fitted_overlay(), first);  // same size: the fit stands
  kernel.set_destination(make(100, 100));
  EXPECT_EQ(kernel.get_fitted_overlay()->get_width(), 100u);
  EXPECT_EQ(kernel.get_fitted_overlay()->get_height(), 50u);
  EXPECT_FLOAT_EQ(kernel.get_offset().y, 25.0f);
}

// ---------------------------------------------------------------- image cache

class TableCache : public overlay::image_cache {
 public:
  TableCache(std::int32_t family, std::vector<std::uint8_t> bytes) : image_cache(family), bytes_(std::move(bytes)) {}
  using image_cache::get;
  std::shared_ptr<TextureHolder> get(void* q, int index, const states::StreamSpace& space) override {
    const overlay::image_entry table[] = {{0, "test_image", bytes_}};
    return load_entry(table, q, index, space);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> png_of(const cv::Mat& bgra8) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(".png", bgra8, bytes));
  return bytes;
}

std::size_t log_count(const std::string& needle) {
  std::ifstream in(log_path());
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::size_t count = 0;
  for (auto at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++count;
  return count;
}

// A queue on a context of its own on the suite's device.
cl_command_queue queue_on_new_context() {
  const opencl::Context suite(static_cast<cl_command_queue>(queue()));
  cl_int status = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &suite.device, nullptr, nullptr, &status);
  if (status != CL_SUCCESS) throw std::runtime_error("clCreateContext failed");
  cl_command_queue q = clCreateCommandQueueWithProperties(context, suite.device, nullptr, &status);
  clReleaseContext(context);  // the queue holds it
  if (status != CL_SUCCESS) throw std::runtime_error("clCreateCommandQueueWithProperties failed");
  return q;
}

TEST(OverlayImageCache, OneDecodePerDeviceAndContextWhateverTheQueue) {
  cv::Mat image(6, 10, CV_8UC4, cv::Scalar(255, 128, 0, 64));  // B, G, R, A
  TableCache cache(41, png_of(image));
  const auto first = cache.get(queue());
  ASSERT_NE(first, nullptr);
  // 8-bit codes decode by 1/256: white is 255/256.
  const cv::Mat texels = download(first);
  EXPECT_EQ(texels.at<cv::Vec4f>(0, 0), cv::Vec4f(0.0f, 0.5f, 255.0f / 256, 0.25f));

  // Another queue of the pool's context on the same device: the same texture, no decode.
  const auto same = cache.get(test::other_queue());
  EXPECT_EQ(same, first);
  EXPECT_EQ(cache.size(), 1u);
  // Another size variant is another entry (empty here: the table has only variant 0).
  EXPECT_EQ(cache.get(queue(), 1), nullptr);

  // A context of its own decodes again, and keeps its texture after its queue is released.
  cl_command_queue own = queue_on_new_context();
  const auto other = cache.get(own);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(cache.size(), 2u);
  clReleaseCommandQueue(own);
  EXPECT_EQ(cache.get(own), other) << "the cache retains what its key names";
  EXPECT_EQ(download(other).at<cv::Vec4f>(5, 9), texels.at<cv::Vec4f>(5, 9));
}

TEST(OverlayImageCache, FitsAreKeptForTheLastTwoFrameSizes) {
  cv::Mat image(20, 40, CV_8UC4);
  cv::randu(image, 0, 256);
  TableCache cache(43, png_of(image));
  const auto full = cache.get(queue());
  ASSERT_NE(full, nullptr);
  // A frame of the image's own size shows it as it is.
  EXPECT_EQ(cache.get_fitted(queue(), 0, 40, 20, TSRN_Bicubic), full);

  const auto half = cache.get_fitted(queue(), 0, 20, 16, TSRN_Bicubic);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->get_width(), 20u);
  EXPECT_EQ(half->get_height(), 10u);
  // As OverlayKernel would fit it.
  const auto made = OverlayKernel::resized(queue(), full, 20, 10, TSRN_Bicubic, true);
  EXPECT_EQ(test::max_difference(download(half), download(made)), 0.0);
  EXPECT_EQ(cache.get_fitted(test::other_queue(), 0, 20, 16, TSRN_Bicubic), half) << "same context";
  EXPECT_EQ(cache.get_fitted(queue(), 0, 20, 10, TSRN_Bicubic), half) << "same fit, other frame";
  EXPECT_NE(cache.get_fitted(queue(), 0, 20, 10, TSRN_Bilinear), half);
  // A third fit pushes the oldest one out.
  const auto third = cache.get_fitted(queue(), 0, 10, 10, TSRN_Bicubic);
  EXPECT_EQ(third->get_width(), 10u);
  EXPECT_NE(cache.get_fitted(queue(), 0, 20, 10, TSRN_Bicubic), half);
  EXPECT_EQ(cache.get_fitted(queue(), 0, 10, 10, TSRN_Bicubic), third);
  EXPECT_EQ(cache.get_fitted(queue(), 0, 1, 10, TSRN_Bicubic), nullptr) << "nothing of it would show";
}

TEST(OverlayImageCache, AnUndecodableImageIsToldOnceAndGivesNoTexture) {
  auto bytes = png_of(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(200)));
  bytes.resize(bytes.size() / 3);  // cut inside the image data
  bytes[1] = 'X';                  // and not a PNG signature any more
  TableCache cache(57, bytes);
  const std::string line = " **** overlay cache error: 57: image buffer is not VALID. message = ";
  const std::size_t before = log_count(line);
  EXPECT_EQ(cache.get(queue()), nullptr);
  EXPECT_EQ(cache.get(test::other_queue()), nullptr);
  EXPECT_EQ(cache.get(queue()), nullptr);
  EXPECT_EQ(log_count(line), before + 1);

  // No bytes at all: empty, and nothing to tell.
  TableCache missing(58, {});
  EXPECT_EQ(missing.get(queue()), nullptr);
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_EQ(log_count(" **** overlay cache error: 58:"), 0u);
}

}  // namespace
}  // namespace tessaran
