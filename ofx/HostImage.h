#pragma once
// What a host says of an image it hands the plug-in (bounds, row distance, pixel type, a pixel
// pointer), and the checks made before a single byte is copied. Kept apart from the support
// library's image so the rules can be exercised on made-up descriptions, hostile ones included.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaran::ofx {

// Four 32-bit floats per pixel: the only layout the plug-in accepts.
inline constexpr std::int64_t kHostPixelBytes = 16;

struct HostImageDesc {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Distance in bytes from one row to the next: padded rows are longer than the pixels, and
  // hosts that keep images top-down hand over the bottom row with a negative distance.
  // A plain int, as hosts pass it.
  std::int32_t row_bytes = 0;
  bool float_rgba = false;  // 32-bit float RGBA
  bool has_pixels = false;
};

// Width and height in 64 bits: the bounds are the host's, and x2 - x1 of two 32-bit values
// does not always fit 32 bits.
inline std::int64_t host_image_width(const HostImageDesc& d) { return std::int64_t{d.x2} - d.x1; }
inline std::int64_t host_image_height(const HostImageDesc& d) { return std::int64_t{d.y2} - d.y1; }

// Why the image cannot be used, or empty when it can: float RGBA with pixel data, a width and
// height of 1 to 2^31 - 1 pixels, and rows (either way) at least as long as their pixels.
std::string host_image_problem(const HostImageDesc& image);

// The same for a source and output pair, which must also share their bounds. With
// `device_buffers` (the host's OpenCL buffers, addressed from their start) rows must run upwards.
std::string host_images_problem(const HostImageDesc& source, const HostImageDesc& output, bool device_buffers);

// Bytes from the lowest to the highest byte of an accepted image's pixels: height - 1 rows of
// |row_bytes| and one row of pixels. 0 for an image without pixels.
std::size_t host_image_span(const HostImageDesc& image);

// Offset of row y (0 = the row the pixel pointer points at) from the lowest byte of the span.
std::int64_t host_row_offset(const HostImageDesc& image, std::int64_t y);

}  // namespace tessaran::ofx
