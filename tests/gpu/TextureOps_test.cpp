/*
 * Checks GPU texture and memory holder operations against reference results. The fixture makes one
 * seeded 16-bit plasma PNG per suite with ImageMagick's convert, reads it through OpenCV as RGBA
 * 16-bit, and uploads it as floats value / 65535. Crop, flip and rotate results are then compared
 * texel by texel with convert's output for the same operation. The other tests check crop margin
 * arithmetic, descriptor lengths and equality, the exceptions for oversized or unusable images,
 * and whole-buffer readback of memory holders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/Environment.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// A 16-bit RGB picture from ImageMagick (seeded plasma), as RGBA floats value / 65535.
class TextureOps : public ::testing::Test {
 protected:
  // Runs once for the suite. The fixed seed makes plasma draw the same picture on every run, and a
  // failing convert fails the set-up.
  static void SetUpTestSuite() {
    folder_ = temp_directory() + "/texture_ops";
    std::filesystem::create_directories(folder_);
    source_png_ = folder_ + "/source.png";
    ASSERT_EQ(magick("-seed 4 -size 61x37 plasma:red-blue -depth 16 " + source_png_), 0);
  }

  // Returns std::system's status, so 0 means convert succeeded; its error output is discarded.
  static int magick(const std::string& arguments) {
    return std::system(("convert " + arguments + " 2>/dev/null").c_str());
  }

  // IMREAD_UNCHANGED keeps the 16-bit depth and the channel count; OpenCV's BGR(A) order is turned
  // into RGBA.
  static cv::Mat load(const std::string& path) {
    cv::Mat bgr = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(bgr.depth(), CV_16U) << path;
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, bgr.channels() == 4 ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGBA);
    // A three-channel file is given full alpha, so it compares as opaque with the GPU's RGBA
    // texels.
    if (bgr.channels() == 3) rgba.forEach<cv::Vec4w>([](cv::Vec4w& p, const int*) { p[3] = 65535; });
    return rgba;
  }

  static std::shared_ptr<TextureHolder> upload(const cv::Mat& rgba16) {
    std::vector<float> pixels(rgba16.total() * 4);
    for (int y = 0; y < rgba16.rows; ++y) {
      for (int x = 0; x < rgba16.cols; ++x) {
        const auto& p = rgba16.at<cv::Vec4w>(y, x);
        // Row-major RGBA layout. For example, x = 2, y = 1 in a 61-column picture starts at (61 +
        // 2) * 4 = 252.
        for (int c = 0; c < 4; ++c) pixels[(y * rgba16.cols + x) * 4 + c] = p[c] / 65535.0f;
      }
    }
    return test::make_float_texture(pixels, rgba16.cols, rgba16.rows);
  }

  // The GPU result against ImageMagick's, texel for texel (16-bit values recovered exactly).
  static void expect_same(const std::shared_ptr<TextureHolder>& texture, const std::string& expected_png) {
    ASSERT_TRUE(texture);
    cv::Mat expected = load(expected_png);
    ASSERT_EQ(texture->get_width(), static_cast<std::uint64_t>(expected.cols));
    ASSERT_EQ(texture->get_height(), static_cast<std::uint64_t>(expected.rows));
    auto texels = test::read_floats(texture);
    // Mismatches are counted over every channel, so one expectation reports the total instead of
    // one failure per texel.
    int mismatches = 0;
    for (int y = 0; y < expected.rows; ++y) {
      for (int x = 0; x < expected.cols; ++x) {
        for (int c = 0; c < 4; ++c) {
          // Multiplying back by 65535 and rounding recovers the stored 16-bit value. For example,
          // 32768 / 65535 ≈ 0.500008 gives 32768.
          const int got = static_cast<int>(std::lround(texels[(y * expected.cols + x) * 4 + c] * 65535.0f));
          mismatches += got != expected.at<cv::Vec4w>(y, x)[c];
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << expected_png;
  }

  static inline std::string folder_, source_png_;
};

TEST_F(TextureOps, CropFlipAndRotateMatchImageMagick) {
  auto source = upload(load(source_png_));
  struct Case {
    const char* name;
    std::string magick_arguments;
    std::function<std::shared_ptr<TextureHolder>()> run;
  };
  // Crop margins: floor(61 * 0.1) = 6 left, floor(61 * 0.2) = 12 right, floor(37 * 0.05) = 1 top,
  // floor(37 * 0.3) = 11 bottom: 43 x 25 at (6, 1).
  const std::vector<Case> cases = {
      {"crop", "-crop 43x25+6+1 +repage", [&] { return TextureHolder::Crop(source, 0.1f, 0.2f, 0.05f, 0.3f); }},
      {"flop", "-flop", [&] { return TextureHolder::Flip(source, kFlipHorizontal); }},
      {"flip", "-flip", [&] { return TextureHolder::Flip(source, kFlipVertical); }},
      {"flip both", "-flip -flop", [&] { return TextureHolder::Flip(source, kFlipBoth); }},
      {"copy", "", [&] { return TextureHolder::Flip(source, kFlipNone); }},
      {"rotate left", "-rotate -90", [&] { return TextureHolder::Rotate90(source, kRotateLeft); }},
      {"rotate right", "-rotate 90", [&] { return TextureHolder::Rotate90(source, kRotateRight); }},
      {"rotate none", "", [&] { return TextureHolder::Rotate90(source, kRotateNone); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same expected file. With empty arguments convert only rewrites the
    // source, which is the reference for kFlipNone and kRotateNone.
    const std::string expected = folder_ + "/expected.png";
    ASSERT_EQ(magick(source_png_ + " " + c.magick_arguments + " -depth 16 " + expected), 0);
    expect_same(c.run(), expected);
  }
}

TEST_F(TextureOps, CropMarginsAndFormats) {
  // A 1000 x 2 strip, so a fractional margin shows how the column count is rounded.
  auto source = test::make_float_texture(std::vector<float>(1000 * 2 * 4, 0.5f), 1000, 2);
  auto cropped = TextureHolder::Crop(source, 0.1234f, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->get_width(), 877u);  // 123 columns off the left
  // Left and right margins of 0.5 each leave no columns, and Crop returns an empty pointer.
  EXPECT_FALSE(TextureHolder::Crop(source, 0.5f, 0.5f, 0.0f, 0.0f));
  EXPECT_FALSE(TextureHolder::Crop(source, 0.7f, 0.6f, 0.0f, 0.0f));  // more than the width
  // Rotating left swaps the sides (1000 x 2 becomes 2 x 1000), and the format argument sets the
  // result's pixel format.
  auto half = TextureHolder::Rotate90(source, kRotateLeft, TextureDesc::rgba16float);
  EXPECT_EQ(half->get_pixel_format(), TextureDesc::rgba16float);
  EXPECT_EQ(half->get_width(), 2u);
  EXPECT_EQ(half->get_height(), 1000u);
}

TEST(TextureDesc, LengthAndEquality) {
  TextureDesc a;
  a.width = 1920;
  a.height = 1080;
  // 1920 * 1080 pixels * 4 channels * 4 bytes of float = 33177600.
  EXPECT_EQ(a.length(), 33177600u);
  TextureDesc b = a;
  b.pixel_format = TextureDesc::rgba16float;
  // Half floats take 2 bytes a channel, which halves the length to 16588800.
  EXPECT_EQ(b.length(), 16588800u);
  b = a;
  // The label does not take part in equality, but mem_flags does.
  b.label = "other";
  EXPECT_EQ(a, b);
  b.mem_flags = TextureDesc::kDeviceOnly;
  EXPECT_NE(a, b);
  TextureDesc d;
  EXPECT_EQ(d.depth, 1u);
  EXPECT_EQ(d.channels, 4u);
  EXPECT_EQ(d.pixel_format, TextureDesc::rgba32float);
  EXPECT_EQ(d.type, TextureDesc::type2D);
  EXPECT_EQ(d.mem_flags, 1);
}

// A size beyond one of the device's image limits is no memory failure: the exception names
// the dimension, the device's limit and the excess, for each kind of image.
TEST(TextureHolder, SizesBeyondTheDeviceLimitsAreNamed) {
  cl_device_id device = nullptr;
  ASSERT_EQ(clGetCommandQueueInfo(gpu_queue(), CL_QUEUE_DEVICE, sizeof device, &device, nullptr), CL_SUCCESS);
  // Reads a size_t device limit. The 1D case is checked against the 2D width limit.
  const auto limit = [&](cl_device_info what) {
    std::size_t value = 0;
    EXPECT_EQ(clGetDeviceInfo(device, what, sizeof value, &value, nullptr), CL_SUCCESS);
    return static_cast<std::uint64_t>(value);
  };
  struct Case {
    const char* dimension;
    TextureDesc::Type type;
    cl_device_info info;
  };
  const Case cases[] = {{"1D image width", TextureDesc::type1D, CL_DEVICE_IMAGE2D_MAX_WIDTH},
                        {"2D image width", TextureDesc::type2D, CL_DEVICE_IMAGE2D_MAX_WIDTH},
                        {"2D image height", TextureDesc::type2D, CL_DEVICE_IMAGE2D_MAX_HEIGHT},
                        {"3D image depth", TextureDesc::type3D, CL_DEVICE_IMAGE3D_MAX_DEPTH}};
  for (const Case& c : cases) {
    TextureDesc desc;
    desc.type = c.type;
    desc.width = desc.height = desc.depth = 4;
    const std::uint64_t most = limit(c.info);
    // Binds size to the dimension named by the case's suffix: "width" picks width, "height" picks
    // height, anything else picks depth.
    std::uint64_t& size = std::string(c.dimension).ends_with("width")    ? desc.width
                          : std::string(c.dimension).ends_with("height") ? desc.height
                                                                           : desc.depth;
    // Three over the limit, so the message must end "by 3". For example, a limit of 16384 gives
    // "of 16387 exceeds the device's limit of 16384 by 3".
    size = most + 3;
    try {
      TextureHolder::Make(gpu_queue(), desc, nullptr);
      ADD_FAILURE() << c.dimension << ": made";
    } catch (const texture::limit_exception& e) {
      const std::string expected = std::string(c.dimension) + " of " + std::to_string(most + 3) +
                                   " exceeds the device's limit of " + std::to_string(most) + " by 3";
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.dimension << ": " << e.what();
    }
    // At the limit it is the device's own business again (a 4-pixel-high strip fits anywhere).
    if (c.type == TextureDesc::type2D && size == desc.width) {
      size = most;
      EXPECT_NO_THROW(TextureHolder::Make(gpu_queue(), desc, nullptr)) << c.dimension;
    }
  }
}

TEST(TextureHolder, MakeFailuresAreMemoryExceptions) {
  TextureDesc desc;
  // A zero width cannot be made and is reported as a memory exception.
  desc.width = 0;
  desc.height = 4;
  EXPECT_THROW(TextureHolder::Make(gpu_queue(), desc, nullptr), texture::memory_exception);

  // From a 3D image handle: the copy is refused by type.
  TextureDesc volume;
  volume.width = volume.height = volume.depth = 4;
  volume.type = TextureDesc::type3D;
  auto cube = TextureHolder::Make(gpu_queue(), volume, nullptr);
  desc.width = 4;
  try {
    // The trailing true makes Make copy from the given handle, and a 3D image is refused as a
    // source.
    TextureHolder::Make(gpu_queue(), desc, cube->get_memory(), true);
    FAIL();
  } catch (const texture::memory_exception& e) {
    EXPECT_STREQ(e.what(), "Unable to copy image from object buffer type 4338");  // CL_MEM_OBJECT_IMAGE3D
  }
  try {
    // A texture's handle is not accepted as a plain memory object.
    MemoryHolder::Make(gpu_queue(), cube->get_memory());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Device memory is not a memory object");
  }
  EXPECT_THROW(MemoryHolder::Make(gpu_queue(), nullptr, 0), std::runtime_error);
}

TEST(MemoryHolder, ReadsBackWholeBuffersOnly) {
  const std::uint32_t data[4] = {1, 2, 3, 4};
  auto memory = MemoryHolder::Make(gpu_queue(), data, sizeof(data));
  EXPECT_EQ(memory->get_length(), sizeof(data));
  // get_pointer points at the cl_mem handle itself.
  EXPECT_EQ(*static_cast<void* const*>(memory->get_pointer()), memory->get_memory());
  std::uint32_t out[4] = {};
  // A destination one byte short is refused with this message, and nothing is written, which is
  // why out[0] stays 0.
  EXPECT_EQ(memory->get_contents(out, sizeof(out) - 1).message(), "Buffer length not enough to copy memory object");
  EXPECT_EQ(out[0], 0u);
  std::vector<std::uint8_t> bytes;
  // A false result means success; the vector overload is sized to the whole buffer.
  ASSERT_FALSE(memory->get_contents(bytes));
  ASSERT_EQ(bytes.size(), sizeof(data));
  EXPECT_EQ(0, std::memcmp(bytes.data(), data, sizeof(data)));
  // A wrapped buffer is not released by its holder.
  auto wrapped = MemoryHolder::Make(gpu_queue(), memory->get_memory());
  EXPECT_EQ(wrapped->get_length(), sizeof(data));
  // Dropping the wrapper leaves the buffer readable through memory, so the wrapper did not release
  // it.
  wrapped.reset();
  EXPECT_FALSE(memory->get_contents(out, sizeof(out)));
  EXPECT_EQ(out[3], 4u);
}

}  // namespace
}  // namespace tessaran
