#pragma once
// Encoded images (PNG and the other formats OpenCV decodes) to pixels, without a device: the
// texture input uploads the result, and LUT images from profile files pass through here first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// The width and height a PNG or TIFF image declares in its header, read without decoding it:
// what a decode would allocate. {0, 0} for other data or a header that names no size.
struct ImageExtent {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};
ImageExtent declared_image_extent(const std::vector<std::uint8_t>& image);

// Decoding and conversion of an encoded image into four components of the pixel format's type
// (8-bit, 16-bit unsigned or 32-bit float; half floats for rgba16float), scaled as the depth
// table of the texture input says. PNG and TIFF only: their headers are read first, and an
// image declaring more than 2^26 pixels is refused (300) before it is decoded; any other data is
// 400, as an image that cannot be decoded.
Error decode_to_rgba(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat pixel_format,
                     std::vector<std::uint8_t>& pixels, std::size_t& width, std::size_t& height);

namespace impl {
struct DecodedImage;
}

// The same decoding, with the conversion to the pixel format done a band of rows at a time: a
// caller that uploads band by band holds the decoded image and one band, never the whole
// converted image beside it (a float gate frame is four times its 8-bit decode). open() fails
// as decode_to_rgba does; convert() writes count rows from row first, row_bytes() each.
class RgbaRows {
 public:
  RgbaRows();
  ~RgbaRows();
  RgbaRows(const RgbaRows&) = delete;
  RgbaRows& operator=(const RgbaRows&) = delete;

  Error open(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat pixel_format);
  std::size_t width() const;
  std::size_t height() const;
  std::size_t row_bytes() const;
  Error convert(std::size_t first, std::size_t count, void* out) const;
  // For a float conversion of an 8-bit image every value (v / 256) is exact in half floats:
  // then the rows are converted to rgba16float from here on and true is returned; else nothing
  // changes.
  bool hold_as_half();
  TextureDesc::PixelFormat pixel_format() const;

 private:
  std::unique_ptr<impl::DecodedImage> image_;
};

}  // namespace tessaran
