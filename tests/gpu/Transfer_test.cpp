#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

constexpr std::uint64_t kW = 1920, kH = 1080;

cl_mem make_cl_buffer(std::size_t bytes, const void* data = nullptr) {
  cl_context context = nullptr;
  clGetCommandQueueInfo(gpu_queue(), CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
  cl_int status = CL_SUCCESS;
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | (data ? CL_MEM_COPY_HOST_PTR : 0), bytes,
                                 const_cast<void*>(data), &status);
  EXPECT_EQ(status, CL_SUCCESS);
  return buffer;
}

std::vector<float> read_cl_buffer(cl_mem buffer, std::size_t floats) {
  std::vector<float> out(floats);
  EXPECT_EQ(clEnqueueReadBuffer(gpu_queue(), buffer, CL_TRUE, 0, floats * 4, out.data(), 0, nullptr, nullptr),
            CL_SUCCESS);
  return out;
}

TEST(Transfer, UploadPassAndReadBackIsBitExact) {
  const std::uint64_t w = 67, h = 45;  // not a multiple of any work-group shape
  auto pixels = test::random_pixels(w * h * 4, 7);
  Rgba2Texture upload(gpu_queue(), pixels.data(), w, h, false, false);
  auto source = upload.get_texture();
  ASSERT_TRUE(source);
  auto destination = TextureHolder::Make(gpu_queue(), source->get_desc(), nullptr);
  PassKernel pass(gpu_queue(), source, destination, true);
  pass.process();
  std::vector<float> out(w * h * 4, -7.0f);
  RgbaFromTexture download(gpu_queue(), out.data(), destination, false, false);
  ASSERT_FALSE(download.get_error()) << download.get_error().message();
  EXPECT_EQ(0, std::memcmp(out.data(), pixels.data(), out.size() * sizeof(float)));
}

TEST(Transfer, FullHdFrameThroughHostMemoryAndDeviceBuffers) {
  auto pixels = test::random_pixels(kW * kH * 4, 11);
  const std::size_t bytes = pixels.size() * 4;

  Rgba2Texture upload(gpu_queue(), pixels.data(), kW, kH, false, false);
  auto texture = upload.get_texture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->get_length(), 33177600u);
  std::vector<float> out(pixels.size());
  RgbaFromTexture download(gpu_queue(), out.data(), texture, false, false, "kernel_texture_to_buffer", false, "",
                           0, bytes);
  ASSERT_FALSE(download.get_error()) << download.get_error().message();
  EXPECT_EQ(0, std::memcmp(out.data(), pixels.data(), bytes));

  // Device buffers: a buffer-to-image copy in, an image-to-buffer copy out.
  cl_mem in = make_cl_buffer(bytes, pixels.data());
  cl_mem back = make_cl_buffer(bytes);
  Rgba2Texture device_upload(gpu_queue(), in, kW, kH, true, false);
  RgbaFromTexture device_download(gpu_queue(), back, device_upload.get_texture(), true, false);
  ASSERT_FALSE(device_download.get_error()) << device_download.get_error().message();
  EXPECT_EQ(0, std::memcmp(read_cl_buffer(back, pixels.size()).data(), pixels.data(), bytes));

  // A destination one texel short is refused whole, never overrun.
  cl_mem short_buffer = make_cl_buffer(bytes - 16);
  RgbaFromTexture too_short(gpu_queue(), short_buffer, texture, true, false);
  EXPECT_EQ(too_short.get_error().value(), 603);
  EXPECT_EQ(texture->copy_to_buffer(short_buffer, bytes).value(), 603);
  EXPECT_EQ(texture->copy_to_buffer(nullptr, bytes).message(), "Target buffer is undefined");
  std::vector<float> host_short(pixels.size(), 9.0f);
  RgbaFromTexture host_too_short(gpu_queue(), host_short.data(), texture, false, false, "kernel_texture_to_buffer",
                                 false, "", 0, bytes - 1);
  EXPECT_EQ(host_too_short.get_error().value(), 603);
  EXPECT_EQ(host_short.front(), 9.0f);
  EXPECT_EQ(texture->get_contents(host_short.data(), bytes - 1).message(),
            "Texture length greater then buffer length");
  clReleaseMemObject(in);
  clReleaseMemObject(back);
  clReleaseMemObject(short_buffer);
}

TEST(Transfer, HalfTexturesReadBackAsFloat16RoundingOfTheInput) {
  const std::uint64_t w = 640, h = 360;
  auto pixels = test::random_pixels(w * h * 4, 5, 0.001f, 60000.0f);
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "device buffer" : "host memory");
    cl_mem in = device ? make_cl_buffer(pixels.size() * 4, pixels.data()) : nullptr;
    Rgba2Texture upload(gpu_queue(), device ? static_cast<const void*>(in) : pixels.data(), w, h, device, true);
    auto texture = upload.get_texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba16float);
    EXPECT_EQ(texture->get_length(), w * h * 8);
    std::vector<float> out(pixels.size(), -1.0f);
    // The half texture reaches host memory through the conversion kernel, as floats.
    RgbaFromTexture download(gpu_queue(), out.data(), texture, false, true, "kernel_texture_to_buffer", false, "",
                             0, out.size() * 4);
    ASSERT_FALSE(download.get_error()) << download.get_error().message();
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) mismatches += out[i] != test::round_to_half(pixels[i]);
    EXPECT_EQ(mismatches, 0u);
    if (in) clReleaseMemObject(in);
  }
}

TEST(Transfer, PaddedRowsAreHonouredBothWays) {
  const std::uint64_t w = 33, h = 17;
  const std::int64_t row_bytes = w * 16 + 48;
  const std::size_t row_floats = row_bytes / 4;
  auto padded = test::random_pixels(row_floats * h, 13);
  Rgba2Texture upload(gpu_queue(), padded.data(), w, h, false, false, "kernel_buffer_to_texture", false, "",
                      row_bytes);
  auto texels = test::read_floats(upload.get_texture());
  for (std::uint64_t y = 0; y < h; ++y) {
    EXPECT_EQ(0, std::memcmp(&texels[y * w * 4], &padded[y * row_floats], w * 16)) << "row " << y;
  }
  std::vector<float> out(row_floats * h, -3.0f);
  RgbaFromTexture download(gpu_queue(), out.data(), upload.get_texture(), false, false, "kernel_texture_to_buffer",
                           false, "", row_bytes, out.size() * 4);
  ASSERT_FALSE(download.get_error());
  for (std::uint64_t y = 0; y < h; ++y) {
    EXPECT_EQ(0, std::memcmp(&out[y * row_floats], &padded[y * row_floats], w * 16)) << "row " << y;
    EXPECT_EQ(out[y * row_floats + w * 4], -3.0f) << "padding of row " << y << " was written";
  }

  // The same rows in device buffers, float and half textures.
  for (const bool half : {false, true}) {
    SCOPED_TRACE(half ? "half" : "float");
    cl_mem in = make_cl_buffer(padded.size() * 4, padded.data());
    Rgba2Texture device_upload(gpu_queue(), in, w, h, true, half, "kernel_buffer_to_texture", false, "", row_bytes);
    std::vector<float> sentinel(row_floats * h, -3.0f);
    cl_mem back = make_cl_buffer(sentinel.size() * 4, sentinel.data());
    RgbaFromTexture device_download(gpu_queue(), back, device_upload.get_texture(), true, half,
                                    "kernel_texture_to_buffer", false, "", row_bytes);
    ASSERT_FALSE(device_download.get_error()) << device_download.get_error().message();
    auto rows = read_cl_buffer(back, sentinel.size());
    for (std::uint64_t y = 0; y < h; ++y) {
      for (std::uint64_t i = 0; i < w * 4; ++i) {
        const float expected = padded[y * row_floats + i];
        ASSERT_EQ(rows[y * row_floats + i], half ? test::round_to_half(expected) : expected) << y << " " << i;
      }
      EXPECT_EQ(rows[y * row_floats + w * 4], -3.0f) << "padding of row " << y << " was written";
    }
    clReleaseMemObject(in);
    clReleaseMemObject(back);
  }
}

// Host rows in every layout a host hands over, both ways, float and half textures. Each row is
// written at its own address and only there: padding (and the bytes outside the rows) keep their
// sentinel. Widths that are no multiple of a strip or a group test the ends of rows; a frame
// uploaded again through set() fills the same texture with the new pixels.
TEST(Transfer, HostRowsOfEveryLayoutBothWays) {
  struct Case {
    const char* name;
    std::uint64_t w, h;
    std::int64_t padding;  // bytes after the pixels of each row
    bool bottom_up;        // negative row distance: row 0 is the last in memory
    bool half;
  };
  const Case cases[] = {
      {"packed float", 131, 7, 0, false, false},  {"packed half", 131, 7, 0, false, true},
      {"padded float", 70, 9, 48, false, false},  {"padded half", 70, 9, 48, false, true},
      {"bottom-up float", 65, 5, 0, true, false}, {"padded bottom-up half", 65, 5, 32, true, true},
      {"odd padding float", 17, 4, 6, false, false},  // rows not on a float boundary
      {"one texel", 1, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t pitch = static_cast<std::int64_t>(c.w) * 16 + c.padding;
    const std::size_t span = static_cast<std::size_t>(pitch) * c.h;
    const std::int64_t row_bytes = c.bottom_up ? -pitch : pitch;
    // Row y starts at first + y * row_bytes inside a buffer with a sentinel margin on each side.
    const std::size_t margin = 64;
    const auto address = [&](unsigned char* base, std::uint64_t y) {
      const std::int64_t first = c.bottom_up ? static_cast<std::int64_t>(span) - pitch : 0;
      return base + margin + first + static_cast<std::int64_t>(y) * row_bytes;
    };
    std::vector<unsigned char> frames[2];
    for (int f = 0; f < 2; ++f) {
      frames[f].assign(span + 2 * margin, 0);
      auto values = test::random_pixels(c.w * 4 * c.h, 100 + f);
      for (std::uint64_t y = 0; y < c.h; ++y) std::memcpy(address(frames[f].data(), y), &values[y * c.w * 4], c.w * 16);
    }
    Rgba2Texture upload(gpu_queue(), address(frames[0].data(), 0), c.w, c.h, false, c.half,
                        "kernel_buffer_to_texture", false, "", row_bytes);
    const TextureHolder* first_texture = upload.get_texture().get();  // not held: held, it would stay
    upload.set(address(frames[1].data(), 0), c.w, c.h, false, row_bytes);
    ASSERT_TRUE(upload.get_texture());
    EXPECT_EQ(upload.get_texture().get(), first_texture) << "a texture nobody else holds is filled again";

    std::vector<unsigned char> out(span + 2 * margin, 0xA5);
    RgbaFromTexture download(gpu_queue(), address(out.data(), 0), upload.get_texture(), false, c.half,
                             "kernel_texture_to_buffer", false, "", row_bytes, span);
    ASSERT_FALSE(download.get_error()) << download.get_error().message();
    std::size_t wrong = 0, touched = 0;
    for (std::uint64_t y = 0; y < c.h; ++y) {
      const auto* want = reinterpret_cast<const unsigned char*>(address(frames[1].data(), y));
      const auto* got = address(out.data(), y);
      for (std::uint64_t i = 0; i < c.w * 4; ++i) {
        float a, b;
        std::memcpy(&a, want + i * 4, 4);
        std::memcpy(&b, got + i * 4, 4);
        wrong += b != (c.half ? test::round_to_half(a) : a);
      }
    }
    // Every byte outside the pixels of the rows is the sentinel still.
    std::vector<bool> pixel_byte(out.size(), false);
    for (std::uint64_t y = 0; y < c.h; ++y) {
      const std::size_t start = static_cast<std::size_t>(address(out.data(), y) - out.data());
      for (std::size_t k = 0; k < c.w * 16; ++k) pixel_byte[start + k] = true;
    }
    for (std::size_t k = 0; k < out.size(); ++k) touched += !pixel_byte[k] && out[k] != 0xA5;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(touched, 0u);
    EXPECT_EQ(upload.get_non_finite_count(), 0u);

    // The upload counts non-finite components wherever they are in the rows.
    const float specials[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    std::memcpy(address(frames[0].data(), 0), &specials[0], 4);
    std::memcpy(address(frames[0].data(), c.h - 1) + c.w * 16 - 4, &specials[1], 4);
    std::memcpy(address(frames[0].data(), c.h / 2) + 4, &specials[2], 4);
    upload.set(address(frames[0].data(), 0), c.w, c.h, false, row_bytes);
    EXPECT_EQ(upload.get_non_finite_count(), 3u);
    // Rows the row kernel reads arrive finite, the bad components as 0; the staged path keeps
    // them, and the film chain makes its own finite copy of such a frame.
    const bool row_kernel = row_bytes % 4 == 0;
    EXPECT_EQ(upload.is_finite(), row_kernel);
    if (row_kernel) {
      std::vector<float> back(c.w * 4 * c.h, 1.0f);
      RgbaFromTexture packed(gpu_queue(), back.data(), upload.get_texture(), false, c.half);
      ASSERT_FALSE(packed.get_error()) << packed.get_error().message();
      std::size_t non_finite = 0;
      for (float v : back) non_finite += !std::isfinite(v);
      EXPECT_EQ(non_finite, 0u);
      EXPECT_EQ(back[0], 0.0f);  // the NaN of row 0
      EXPECT_EQ(back[(c.h - 1) * c.w * 4 + c.w * 4 - 1], 0.0f);  // the infinity at the end of the last row
    }
  }
}

TEST(Transfer, PackedLayoutKernels) {
  // ARGB 8-bit out: (0.5, 0.25, 1, 1) becomes A 255, R 127, G 63, B 255.
  const std::vector<float> texel = {0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  auto texture = test::make_float_texture(texel, 2, 1);
  std::uint8_t argb[8] = {};
  RgbaFromTexture to_argb(gpu_queue(), argb, texture, false, false, "kernel_texture_to_argb_8b", true, "", 8,
                          sizeof(argb));
  ASSERT_FALSE(to_argb.get_error()) << to_argb.get_error().message();
  EXPECT_EQ(std::vector<int>(argb, argb + 4), (std::vector<int>{255, 127, 63, 255}));

  // VUYA 8-bit in: V 128, U 128, Y 255, A 255 is nearly white.
  const std::uint8_t vuya[8] = {128, 128, 255, 255, 128, 128, 0, 255};
  Rgba2Texture from_vuya(gpu_queue(), vuya, 2, 1, false, false, "kernel_vuya_to_texture_8b", true, "", 8);
  auto rgba = test::read_floats(from_vuya.get_texture());
  EXPECT_NEAR(rgba[0], 1.0027f, 1e-3f);
  EXPECT_NEAR(rgba[1], 0.9979f, 1e-3f);
  EXPECT_NEAR(rgba[2], 1.0035f, 1e-3f);
  EXPECT_FLOAT_EQ(rgba[3], 1.0f);

  // A null pointer makes nothing.
  Rgba2Texture none(gpu_queue(), nullptr, 4, 4, false, false);
  EXPECT_FALSE(none.get_texture());
}

// Packed layouts without a row distance take their own texel size (4 bytes for 8-bit ARGB, 8
// for 16-bit), not that of float rows: a buffer of exactly the image's bytes is read and
// written in full and never past its end. Padded rows keep their padding.
TEST(Transfer, PackedLayoutsWithoutARowDistanceUseTheirOwnTexelSize) {
  struct Case {
    const char* in;
    const char* out;
    std::size_t component_bytes;
  };
  for (const Case& c : {Case{"kernel_argb_to_texture_8b", "kernel_texture_to_argb_8b", 1},
                        Case{"kernel_argb_to_texture_16b", "kernel_texture_to_argb_16b", 2}}) {
    SCOPED_TRACE(c.in);
    constexpr std::uint64_t w = 5, h = 3;
    const std::size_t bytes = w * h * 4 * c.component_bytes;
    // A buffer of exactly the image's bytes, ARGB with A = 0.5 of full scale and a ramp in R.
    std::vector<unsigned char> argb(bytes);
    for (std::uint64_t i = 0; i < w * h; ++i) {
      for (int k = 0; k < 4; ++k) {
        const unsigned value = k == 0 ? 100 : static_cast<unsigned>(10 * i + k);
        if (c.component_bytes == 1) argb[4 * i + k] = static_cast<unsigned char>(value);
        else reinterpret_cast<std::uint16_t*>(argb.data())[4 * i + k] = static_cast<std::uint16_t>(value * 64);
      }
    }
    Rgba2Texture up(gpu_queue(), argb.data(), w, h, false, false, c.in, true, "");
    ASSERT_TRUE(up.get_texture());
    // Exactly the bytes the image has, with a guard after them that must stay.
    std::vector<unsigned char> back(bytes + 64, 0xa5);
    RgbaFromTexture down(gpu_queue(), back.data(), up.get_texture(), false, false, c.out, true, "", 0, bytes);
    ASSERT_FALSE(down.get_error()) << down.get_error().message();
    EXPECT_TRUE(std::equal(argb.begin(), argb.end(), back.begin()));
    for (std::size_t i = bytes; i < back.size(); ++i) ASSERT_EQ(back[i], 0xa5) << "written past the image at " << i;
  }

  // Padded 8-bit rows written back: the pixels of each row, nothing of the padding.
  constexpr std::uint64_t w = 3, h = 2;
  const std::vector<float> texels(w * h * 4, 0.5f);
  auto texture = test::make_float_texture(texels, w, h);
  std::vector<unsigned char> padded(2 * 16, 0xa5);
  RgbaFromTexture down(gpu_queue(), padded.data(), texture, false, false, "kernel_texture_to_argb_8b", true, "", 16,
                       16 + w * 4);
  ASSERT_FALSE(down.get_error()) << down.get_error().message();
  for (int row = 0; row < 2; ++row) {
    for (std::size_t i = w * 4; i < 16; ++i) EXPECT_EQ(padded[row * 16 + i], 0xa5) << row << " " << i;
  }
}

}  // namespace
}  // namespace tessaran
