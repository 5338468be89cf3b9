// Texture input: encoded images decoded, converted to four channels and scaled by the depth
// table (powers of two: 8-bit white is 255/256 as a float), and host data uploads.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <random>

#include "gpu/TextureInput.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

std::vector<std::uint8_t> encode(const cv::Mat& m, const std::string& ext) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(ext, m, bytes));
  return bytes;
}

cv::Mat random_mat(int type, int w, int h, double lo, double hi, unsigned seed) {
  cv::Mat m(h, w, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, lo, hi);
  return m;
}

// The expected float texel of channel c (in R, G, B, A order) of a decoded OpenCV pixel.
struct Expect {
  const char* name;
  int type;            // OpenCV type of the encoded image
  const char* ext;
  TextureDesc::PixelFormat format;
  double scale;        // expected factor on each stored component
  double alpha;        // expected alpha of images without one (after scaling)
  double saturate;     // largest representable value of the texture type
};

TEST(TextureInput, DepthAndLayoutTableScalesAsDesigned) {
  const Expect cases[] = {
      {"8-bit BGR to float", CV_8UC3, ".png", TextureDesc::rgba32float, 1.0 / 256, 255.0 / 256, 1e30},
      {"8-bit BGRA to float", CV_8UC4, ".png", TextureDesc::rgba32float, 1.0 / 256, 0, 1e30},
      {"8-bit grey to float", CV_8UC1, ".png", TextureDesc::rgba32float, 1.0 / 256, 255.0 / 256, 1e30},
      {"16-bit grey to float", CV_16UC1, ".png", TextureDesc::rgba32float, 1.0 / 65536, 65535.0 / 65536, 1e30},
      {"16-bit BGR to float", CV_16UC3, ".png", TextureDesc::rgba32float, 1.0 / 65536, 65535.0 / 65536, 1e30},
      {"8-bit BGR to 16-bit", CV_8UC3, ".png", TextureDesc::rgba16uint, 256, 255.0 * 256, 65535},
      {"16-bit BGRA to 8-bit", CV_16UC4, ".png", TextureDesc::rgba8uint, 1.0 / 256, 0, 255},
      {"float BGR to 8-bit", CV_32FC3, ".tiff", TextureDesc::rgba8uint, 256, 255, 255},
      {"float grey to float", CV_32FC1, ".tiff", TextureDesc::rgba32float, 1, 1, 1e30},
      {"float grey to 16-bit", CV_32FC1, ".tiff", TextureDesc::rgba16uint, 65536, 65535, 65535},
      {"32-bit integer grey to float", CV_32SC1, ".tiff", TextureDesc::rgba32float, 1.0 / 16777216, 1, 1e30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int depth = CV_MAT_DEPTH(c.type);
    const double hi = depth == CV_8U ? 256 : depth == CV_16U ? 65536 : depth == CV_32S ? 1 << 26 : 1.5;
    const auto bytes = encode(random_mat(c.type, 7, 5, 0, hi, 11), c.ext);
    // The stored values as the codec gives them back (float TIFFs of three channels are lossy).
    cv::Mat image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.type(), c.type);
    TextureInput input(test::queue(), c.format);
    ASSERT_FALSE(input.load_from_image(bytes));
    ASSERT_TRUE(input.get_texture());
    EXPECT_EQ(input.get_texture()->get_width(), 7u);
    EXPECT_EQ(input.get_texture()->get_height(), 5u);
    EXPECT_EQ(input.get_texture()->get_pixel_format(), c.format);
    cv::Mat got = test::download(input.get_texture());
    const int channels = image.channels();
    double worst = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        double stored[4];
        for (int k = 0; k < channels; ++k) {
          switch (depth) {
            case CV_8U: stored[k] = image.ptr<std::uint8_t>(y)[x * channels + k]; break;
            case CV_16U: stored[k] = image.ptr<std::uint16_t>(y)[x * channels + k]; break;
            case CV_32S: stored[k] = image.ptr<std::int32_t>(y)[x * channels + k]; break;
            default: stored[k] = image.ptr<float>(y)[x * channels + k]; break;
          }
        }
        // OpenCV stores blue first; grey fills red, green and blue.
        double rgba[4];
        if (channels == 1) rgba[0] = rgba[1] = rgba[2] = stored[0];
        else rgba[0] = stored[2], rgba[1] = stored[1], rgba[2] = stored[0];
        for (int k = 0; k < 3; ++k) rgba[k] = std::min(rgba[k] * c.scale, c.saturate);
        rgba[3] = channels == 4 ? std::min(stored[3] * c.scale, c.saturate) : c.alpha;
        const bool integer = c.format != TextureDesc::rgba32float;
        for (int k = 0; k < 4; ++k) {
          const double diff = std::abs(got.at<cv::Vec4f>(y, x)[k] - rgba[k]);
          // Integer targets round (OpenCV scales in single precision); floats are exact.
          worst = std::max(worst, integer ? std::max(0.0, diff - 0.5) : diff / std::max(1.0, std::abs(rgba[k])));
        }
      }
    EXPECT_LT(worst, 2e-6);
  }
}

TEST(TextureInput, HalfFloatInputsHoldHalfFloats) {
  cv::Mat image = random_mat(CV_8UC3, 6, 4, 0, 256, 5);
  TextureInput input(test::queue(), TextureDesc::rgba16float);
  ASSERT_FALSE(input.load_from_image(encode(image, ".png")));
  EXPECT_EQ(input.get_texture()->get_pixel_format(), TextureDesc::rgba16float);
  cv::Mat got = test::download(input.get_texture());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const float red = image.at<cv::Vec3b>(y, x)[2] / 256.0f;
      EXPECT_EQ(got.at<cv::Vec4f>(y, x)[0], static_cast<float>(cv::float16_t(red)));
    }
}

// Large images are converted and uploaded a band of rows at a time; the texture must hold what
// one conversion of the whole image gives, every band at its own rows.
TEST(TextureInput, BandedUploadMatchesTheWholeImageConversion) {
  cv::Mat image = random_mat(CV_8UC3, 1031, 1187, 0, 256, 17);  // float rows over several bands
  const auto bytes = encode(image, ".png");
  std::vector<std::uint8_t> whole;
  std::size_t width = 0, height = 0;
  ASSERT_FALSE(decode_to_rgba(bytes, TextureDesc::rgba32float, whole, width, height));
  TextureInput input(test::queue(), TextureDesc::rgba32float);
  ASSERT_FALSE(input.load_from_image(bytes));
  std::vector<std::uint8_t> got;
  ASSERT_FALSE(input.get_texture()->get_contents(got));
  ASSERT_EQ(got.size(), whole.size());
  EXPECT_TRUE(got == whole);
}

// An input that may hold exact values as half floats does so for 8-bit images only, and reads
// back exactly what the float texture holds; other depths stay float.
TEST(TextureInput, HalfWhenExactKeepsEveryValue) {
  struct Case {
    const char* name;
    int type;
    const char* ext;
    double hi;
    TextureDesc::PixelFormat held;
  };
  const Case cases[] = {
      {"8-bit BGR", CV_8UC3, ".png", 256, TextureDesc::rgba16float},
      {"8-bit BGRA", CV_8UC4, ".png", 256, TextureDesc::rgba16float},
      {"8-bit grey", CV_8UC1, ".png", 256, TextureDesc::rgba16float},
      {"16-bit BGR", CV_16UC3, ".png", 65536, TextureDesc::rgba32float},
      {"float grey", CV_32FC1, ".tiff", 1.5, TextureDesc::rgba32float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = encode(random_mat(c.type, 9, 6, 0, c.hi, 23), c.ext);
    TextureInput plain(test::queue(), TextureDesc::rgba32float);
    ASSERT_FALSE(plain.load_from_image(bytes));
    TextureInput compact(test::queue(), TextureDesc::rgba32float);
    compact.set_half_when_exact(true);
    ASSERT_FALSE(compact.load_from_image(bytes));
    EXPECT_EQ(compact.get_texture()->get_pixel_format(), c.held);
    const cv::Mat a = test::download(plain.get_texture()), b = test::download(compact.get_texture());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  }
}

TEST(TextureInput, BadImagesAreReportedNotThrown) {
  std::vector<std::uint8_t> noise(4096);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  TextureInput input(test::queue(), TextureDesc::rgba32float);
  Error error = input.load_from_image(noise);
  EXPECT_EQ(error.value(), 400);
  EXPECT_FALSE(input.get_texture());
  EXPECT_EQ(input.load_from_image(nullptr, 0).value(), 400);

  // A 16-bit signed image has no conversion.
  error = input.load_from_image(encode(cv::Mat(3, 3, CV_16SC1, cv::Scalar(-5)), ".tiff"));
  EXPECT_EQ(error.value(), 300);
  EXPECT_NE(error.message().find("Image pixel depth is not supported"), std::string::npos);
  EXPECT_FALSE(input.get_texture());

  // A good load followed by a bad one keeps the first texture.
  ASSERT_FALSE(input.load_from_image(encode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ".png")));
  auto first = input.get_texture();
  EXPECT_EQ(input.load_from_image(noise).value(), 400);
  EXPECT_EQ(input.get_texture(), first);

  // Operations a plain input does not support.
  EXPECT_EQ(input.load_from_data(static_cast<const void*>(noise.data()), 4).value(), 300);
  EXPECT_EQ(input.load_from_data(std::vector<float>(16), 1).value(), 300);
  EXPECT_EQ(input.load_from_image(noise, 1).value(), 300);
  // A 32-bit integer texture cannot hold the converted pixels.
  TextureInput integer(test::queue(), TextureDesc::rgba32uint);
  EXPECT_EQ(integer.load_from_image(encode(cv::Mat(2, 2, CV_8UC3), ".png")).value(), 300);
}

TEST(TextureInput, DecodeImageReturnsConvertedPixels) {
  cv::Mat image(3, 2, CV_16UC1, cv::Scalar(1000));
  TextureInput input(test::queue(), TextureDesc::rgba32float);
  std::vector<std::uint8_t> pixels{1, 2, 3};
  std::size_t w = 9, h = 9, c = 9;
  ASSERT_FALSE(input.decode_image(encode(image, ".png"), pixels, w, h, c));
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(c, 4u);
  ASSERT_EQ(pixels.size(), 2u * 3u * 4u * sizeof(float));
  float first[4];
  std::memcpy(first, pixels.data(), sizeof(first));
  EXPECT_FLOAT_EQ(first[0], 1000.0f / 65536.0f);
  EXPECT_FLOAT_EQ(first[3], 65535.0f / 65536.0f);
  EXPECT_FALSE(input.get_texture());

  std::vector<std::uint8_t> garbage(100, 7);
  EXPECT_EQ(input.decode_image(garbage, pixels, w, h, c).value(), 400);
  EXPECT_EQ(w + h + c, 0u);
}

TEST(TextureInput, HostDataPicksTheTextureType) {
  TextureInput input(test::queue(), TextureDesc::rgba32float);
  std::vector<float> cube(64 * 64 * 64 * 4);
  for (std::size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<float>(i % 977) / 977.0f;
  ASSERT_FALSE(input.load_from_data(cube.data(), 64, 64, 64));
  EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::type3D);
  EXPECT_EQ(test::download_floats(input.get_texture()), cube);

  ASSERT_FALSE(input.load_from_data(cube.data(), 64, 1));
  EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::type1D);
  ASSERT_FALSE(input.load_from_data(cube.data(), 8, 8));
  EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::type2D);

  // Byte vectors must cover the texture.
  std::vector<std::uint8_t> bytes(8 * 8 * 16);
  EXPECT_FALSE(input.load_from_data(bytes, 8, 8));
  EXPECT_EQ(input.load_from_data(bytes, 8, 9).value(), 603);
  EXPECT_EQ(input.load_from_data(static_cast<const void*>(nullptr), 8, 8, 1).value(), 400);
}

}  // namespace
}  // namespace tessaran
