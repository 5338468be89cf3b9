// Image decoding without a device: the size an image declares is checked before a decoder
// allocates for it, and only formats whose header is read get that far.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "gpu/ImageDecode.h"

namespace tessaran {
namespace {

std::vector<std::uint8_t> encode(const cv::Mat& m, const std::string& ext) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(ext, m, bytes));
  return bytes;
}

void put_be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A PNG whose header declares another size (its checksum no longer matches: no decoder would
// take it, so only the size check can answer 300).
std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  auto bytes = encode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ".png");
  put_be32(bytes, 16, width);
  put_be32(bytes, 20, height);
  return bytes;
}

// A little-endian TIFF header with one directory of width and length (LONG values).
std::vector<std::uint8_t> tiff_declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
  for (const auto& [tag, value] : {std::pair{256u, width}, std::pair{257u, height}}) {
    const std::uint8_t entry[12] = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), 4, 0, 1, 0, 0, 0,
                                    static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    b.insert(b.end(), entry, entry + 12);
  }
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

TEST(ImageDecode, DeclaredSizeIsCheckedBeforeDecoding) {
  const std::vector<std::uint8_t> small = png_declaring(2, 2);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int code;
  };
  const Case cases[] = {
      // 160 bytes that made the decoder ask for 3.6 GB.
      {"PNG of 30000 x 30000", png_declaring(30000, 30000), 300},
      {"PNG of 2^31 x 1", png_declaring(0x80000000u, 1), 300},
      {"TIFF of 100000 x 100000", tiff_declaring(100000, 100000), 300},
      // Within the limit the decoder answers (the damaged data fails there).
      {"PNG of 8192 x 8192", png_declaring(8192, 8192), 400},
      {"PNG of no pixels", png_declaring(0, 5), 400},
      {"TIFF of 4096 x 4096 without data", tiff_declaring(4096, 4096), 400},
      {"BMP", encode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ".bmp"), 400},
      {"PPM", encode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ".ppm"), 400},
      {"PNG cut inside its header", {small.begin(), small.begin() + 12}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels{1};
    std::size_t width = 5, height = 5;
    const Error error = decode_to_rgba(c.bytes, TextureDesc::rgba32float, pixels, width, height);
    EXPECT_EQ(error.value(), c.code) << error.message();
    if (c.code == 300) {
      EXPECT_NE(error.message().find("is larger than 67108864 pixels"), std::string::npos);
    }
    EXPECT_EQ(width + height, 0u);
  }
  // PNG and TIFF of an ordinary size still decode.
  for (const char* ext : {".png", ".tiff"}) {
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0, height = 0;
    EXPECT_FALSE(decode_to_rgba(encode(cv::Mat(3, 4, CV_8UC3, cv::Scalar(9, 8, 7)), ext), TextureDesc::rgba8uint, pixels,
                                width, height))
        << ext;
    EXPECT_EQ(width, 4u) << ext;
    EXPECT_EQ(height, 3u) << ext;
  }
}

}  // namespace
}  // namespace tessaran
