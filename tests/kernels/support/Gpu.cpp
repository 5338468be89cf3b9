/*
 * Moves images between OpenCV matrices and device textures, builds test images, compares results,
 * and calls ImageMagick for the kernel tests. Every texture is made on the one suite queue from
 * queue(), so all uploads, kernels and downloads share one context. upload and download are
 * inverses for float textures. Half, 8-bit and 16-bit textures come back as plain numeric
 * conversions, not rescaled. random_image and smooth_image are deterministic, so a failure can be
 * reproduced from its seed or period. max_difference is the usual check between a kernel's output
 * and a host-computed reference.
 */
#include "kernels/support/Gpu.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/Environment.h"

namespace tessaran::test {

void* queue() { return suite_queue(); }

void* other_queue() {
  // Built once, on first call; suite_queue() runs first so the suite's own context and program
  // exist before the second queue is borrowed.
  static cl_command_queue q = [] {
    suite_queue();
    return borrow_queue();
  }();
  return q;
}

std::shared_ptr<TextureHolder> upload(const cv::Mat& rgba, TextureDesc::PixelFormat format) {
  CV_Assert(rgba.type() == CV_32FC4);
  // TextureHolder::Make takes one raw pointer, so a strided view such as a column range is first
  // cloned into contiguous rows.
  cv::Mat data = rgba.isContinuous() ? rgba : rgba.clone();
  if (format == TextureDesc::rgba16float) data.convertTo(data, CV_16FC4);
  TextureDesc desc;
  desc.width = static_cast<std::uint64_t>(rgba.cols);
  desc.height = static_cast<std::uint64_t>(rgba.rows);
  desc.pixel_format = format;
  desc.type = TextureDesc::type2D;
  return TextureHolder::Make(queue(), desc, data.data);
}

std::shared_ptr<TextureHolder> make(int width, int height, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = static_cast<std::uint64_t>(width);
  desc.height = static_cast<std::uint64_t>(height);
  desc.pixel_format = format;
  desc.type = TextureDesc::type2D;
  return TextureHolder::Make(queue(), desc, nullptr);
}

cv::Mat download(const std::shared_ptr<TextureHolder>& texture) {
  std::vector<std::uint8_t> bytes;
  // get_contents returns nonzero on failure; throwing stops the test instead of wrapping an empty
  // buffer.
  if (texture->get_contents(bytes)) throw std::runtime_error("texture read failed");
  const int w = static_cast<int>(texture->get_width());
  // Depth slices are stacked as extra rows: a 4 x 4 x 3 texture comes back as a 4-wide, 12-row
  // matrix.
  const int h = static_cast<int>(texture->get_height() * texture->get_depth());
  int type = CV_32FC4;
  switch (texture->get_pixel_format()) {
    case TextureDesc::rgba16float: type = CV_16FC4; break;
    case TextureDesc::rgba8uint: type = CV_8UC4; break;
    case TextureDesc::rgba16uint: type = CV_16UC4; break;
    case TextureDesc::rgba32uint: type = CV_32SC4; break;
    default: break;
  }
  // raw only wraps bytes; convertTo copies into out, which stays valid after bytes is freed on
  // return.
  cv::Mat raw(h, w, type, bytes.data());
  cv::Mat out;
  raw.convertTo(out, CV_32FC4);
  return out;
}

std::vector<float> download_floats(const std::shared_ptr<TextureHolder>& texture) {
  std::vector<std::uint8_t> bytes;
  if (texture->get_contents(bytes)) throw std::runtime_error("texture read failed");
  // Trailing bytes short of a whole float are dropped.
  std::vector<float> floats(bytes.size() / sizeof(float));
  std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
  return floats;
}

cv::Mat random_image(int width, int height, std::uint32_t seed, float lo, float hi) {
  cv::Mat m(height, width, CV_32FC4);
  // Filled row by row, four channels at a time from one generator, so a seed always gives the same
  // image at the same size.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto& p = m.at<cv::Vec4f>(y, x);
      for (int c = 0; c < 4; ++c) p[c] = d(rng);
    }
  return m;
}

cv::Mat smooth_image(int width, int height, float period) {
  cv::Mat m(height, width, CV_32FC4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / period, v = static_cast<float>(y) / period;
      // Red and green stay within 0.1 to 0.9 and blue within 0.2 to 0.8, with no clamping at the
      // edges.
      m.at<cv::Vec4f>(y, x) = cv::Vec4f(0.5f + 0.4f * std::sin(u + 0.3f * v), 0.5f + 0.4f * std::cos(0.7f * u - v),
                                        0.5f + 0.3f * std::sin(0.5f * (u + v) + 1.0f), 1.0f);
    }
  return m;
}

double max_difference(const cv::Mat& a, const cv::Mat& b, cv::Rect region, int channels) {
  // An empty region means the whole of a; b must be at least as large, because at() does no bounds
  // check in release builds.
  if (region.area() == 0) region = cv::Rect(0, 0, a.cols, a.rows);
  double worst = 0.0;
  for (int y = region.y; y < region.y + region.height; ++y)
    for (int x = region.x; x < region.x + region.width; ++x) {
      const auto& p = a.at<cv::Vec4f>(y, x);
      const auto& q = b.at<cv::Vec4f>(y, x);
      for (int c = 0; c < channels; ++c) {
        const double d = std::abs(static_cast<double>(p[c]) - q[c]);
        if (!(d <= worst)) worst = d;  // NaN wins
      }
    }
  return worst;
}

bool run_convert(const std::string& arguments) {
  // The real ImageMagick: a shell stand-in may shadow it on PATH.
  const char* program = std::ifstream("/usr/bin/convert").good() ? "/usr/bin/convert" : "convert";
  // Stderr is discarded, so a failed conversion shows only as a false result.
  const std::string command = std::string(program) + " " + arguments + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

std::string temp_path(const std::string& name) {
  const std::string folder = temp_directory() + "/kernels_test";
  // Called on every request, so the folder is recreated if a test removed it.
  make_directories(folder);
  return folder + "/" + name;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened gives an empty vector, not an error.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tessaran::test
