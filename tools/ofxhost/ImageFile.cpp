#include "tools/ofxhost/ImageFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ofxhost {

FloatImage read_image(const std::string& path) {
  cv::Mat file = cv::imread(path, cv::IMREAD_UNCHANGED);
  if (file.empty()) throw std::runtime_error("cannot read image " + path);
  double scale = 1.0;
  switch (file.depth()) {
    case CV_8U: scale = 1.0 / 255.0; break;
    case CV_16U: scale = 1.0 / 65535.0; break;
    case CV_32F: break;
    default: throw std::runtime_error("unsupported pixel depth in " + path);
  }
  cv::Mat rgba;
  switch (file.channels()) {
    case 1: cv::cvtColor(file, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(file, rgba, cv::COLOR_BGR2RGBA); break;
    case 4: cv::cvtColor(file, rgba, cv::COLOR_BGRA2RGBA); break;
    default: throw std::runtime_error("unsupported channel count in " + path);
  }
  cv::Mat floats;
  rgba.convertTo(floats, CV_32FC4, scale);
  // cvtColor gives added alpha the depth's maximum (1.0 for float), so alpha is 1 after scaling.
  // OFX rows run bottom-up.
  cv::flip(floats, floats, 0);
  FloatImage image(floats.cols, floats.rows);
  for (int y = 0; y < floats.rows; ++y)
    std::memcpy(image.pixel(0, y), floats.ptr<float>(y), static_cast<size_t>(floats.cols) * 16);
  return image;
}

void write_image(const std::string& path, const FloatImage& image) {
  // The pixels are read where they are, and the file's form is made before the channels are
  // swapped and the rows flipped in place: one frame-sized buffer, not three, beside the frame.
  const cv::Mat floats(image.height, image.width, CV_32FC4, const_cast<float*>(image.pixels.data()));
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  bool tiff = lower.ends_with(".tif") || lower.ends_with(".tiff");
  cv::Mat out;
  if (tiff) {
    cv::cvtColor(floats, out, cv::COLOR_RGBA2BGRA);
  } else {
    cv::Mat deep;
    floats.convertTo(deep, CV_16UC4, 65535.0);  // saturating: clamps to 0..65535
    cv::cvtColor(deep, out, cv::COLOR_RGBA2BGRA);
  }
  // OFX rows run bottom-up.
  cv::flip(out, out, 0);
  if (!cv::imwrite(path, out)) throw std::runtime_error("cannot write image " + path);
}

}  // namespace ofxhost
