// Draws the two images of the false-colour legend and writes them as one pack for the module
// to embed (cmake/legends.cmake):
//   falsecolor_gradient: 3840 x 2160 RGBA, transparent but for an opaque vertical grey ramp,
//     columns 163-222, rows 151-2008 (row 0 at the top): 255 down to row 191, then falling
//     linearly to 0 at rows 2006-2008.
//   falsecolor_scale: 3840 x 2160 RGBA, transparent but for a half-transparent grey panel over
//     columns 0-162, rows 105-2054, with white labels 109, 50 and 0 level with the top, middle
//     and bottom of the ramp and tick marks that end at column 162, next to the ramp; short
//     ticks mark the band boundaries of the 16 false colours.
// The output depends on nothing but this file, so every build makes the same bytes.
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "common/EmbeddedPack.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr int kRampLeft = 163, kRampRight = 222;  // inclusive
constexpr int kRampTop = 151, kRampBottom = 2008;
constexpr int kRampFullTo = 191;  // last row of code value 255
constexpr int kRampZeroFrom = 2006;
constexpr int kLevels = 16;

// Code value of ramp row `row`: 255 down to row 191, then from 254 falling evenly (one code
// about every 7.1 rows) to 1 at row 2005, and 0 from row 2006.
int ramp_value(int row) {
  if (row <= kRampFullTo) return 255;
  if (row >= kRampZeroFrom) return 0;
  const int rows = kRampZeroFrom - 1 - (kRampFullTo + 1);  // 192 .. 2005
  const int n = 254 * (kRampZeroFrom - 1 - row);
  return 1 + (n > 0 ? (n - 1) / rows : 0);  // ceil(n / rows), at least 1
}

// The row where the ramp reaches code value `value` (fractional), for the scale's ticks.
double ramp_row(double value) {
  return kRampZeroFrom - value * (kRampZeroFrom - kRampFullTo) / 255.0;
}

cv::Mat gradient() {
  cv::Mat image(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
  for (int row = kRampTop; row <= kRampBottom; ++row) {
    const auto v = static_cast<unsigned char>(ramp_value(row));
    image(cv::Range(row, row + 1), cv::Range(kRampLeft, kRampRight + 1)).setTo(cv::Scalar(v, v, v, 255));
  }
  return image;
}

cv::Mat scale() {
  cv::Mat image(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
  image(cv::Range(105, 2055), cv::Range(0, kRampLeft)).setTo(cv::Scalar(127, 127, 127, 129));
  const cv::Scalar white(255, 255, 255, 255);
  const int font = cv::FONT_HERSHEY_SIMPLEX, thickness = 3;
  int baseline = 0;
  const double font_scale = 38.0 / cv::getTextSize("0", font, 1.0, thickness, &baseline).height;
  struct Label {
    const char* text;
    int top, bottom;  // rows the digits span
  };
  // Level with the top of the ramp, its middle and its bottom.
  const Label labels[] = {{"109", 148, 185}, {"50", 1083, 1120}, {"0", 1974, 2011}};
  constexpr int kTickFrom = 124, kLabelRight = 112;
  for (const auto& label : labels) {
    const cv::Size size = cv::getTextSize(label.text, font, font_scale, thickness, &baseline);
    cv::putText(image, label.text, cv::Point(kLabelRight - size.width, label.bottom), font, font_scale, white,
                thickness, cv::LINE_AA);
    const int middle = (label.top + label.bottom) / 2;
    cv::rectangle(image, cv::Point(kTickFrom, middle - 1), cv::Point(kRampLeft - 1, middle + 1), white, cv::FILLED);
  }
  // Band boundaries: luminance k / 15 is code value 256 k / 15 once decoded by 1/256.
  for (int k = 1; k < kLevels - 1; ++k) {
    const int row = static_cast<int>(ramp_row(256.0 * k / (kLevels - 1)) + 0.5);
    cv::line(image, cv::Point(kRampLeft - 18, row), cv::Point(kRampLeft - 1, row), white, 1, cv::LINE_8);
  }
  return image;
}

std::vector<unsigned char> png(const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  // Level 6: the images are mostly empty, so a higher level gains little and costs time.
  cv::imencode(".png", image, bytes, {cv::IMWRITE_PNG_COMPRESSION, 6});
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output pack>\n", argv[0]);
    return 2;
  }
  std::string error;
  const std::vector<tessaran::PackFile> files = {{"falsecolor_gradient", png(gradient())},
                                                 {"falsecolor_scale", png(scale())}};
  for (const auto& f : files) {
    if (f.bytes.empty()) {
      std::fprintf(stderr, "legend generator: %s could not be encoded\n", f.name.c_str());
      return 1;
    }
  }
  if (!tessaran::write_pack(argv[1], files, &error)) {
    std::fprintf(stderr, "legend generator: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
