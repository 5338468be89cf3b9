// Encoded images (LUT images out of profile files, patch and gate images out of packs) decoded
// into RGBA of each texture format: an error, or exactly width x height pixels of the format.
#include "fuzz/FuzzSupport.h"
#include "gpu/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  if (size < 1) return 0;
  static constexpr TextureDesc::PixelFormat kFormats[] = {TextureDesc::rgba8uint, TextureDesc::rgba16uint,
                                                          TextureDesc::rgba32float, TextureDesc::rgba16float,
                                                          TextureDesc::rgba32uint};
  static constexpr std::size_t kComponentBytes[] = {1, 2, 4, 2, 4};
  const std::size_t which = data[0] % 5;
  const std::vector<std::uint8_t> image(data + 1, data + size);
  std::vector<std::uint8_t> pixels;
  std::size_t width = 7, height = 7;
  const Error error = decode_to_rgba(image, kFormats[which], pixels, width, height);
  if (error) {
    FUZZ_CHECK(width == 0 && height == 0);
  } else {
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK(pixels.size() == width * height * 4 * kComponentBytes[which]);
  }
  return 0;
}
