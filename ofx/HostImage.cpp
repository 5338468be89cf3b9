/*
 * Validates the images a host describes and works out the byte layout of the accepted ones.
 * host_images_problem runs host_image_problem on both images, then requires equal bounds and, for
 * device buffers, upward rows. host_image_span and host_row_offset then address rows from the
 * lowest byte, whether rows run up or down.
 */
#include "ofx/HostImage.h"

#include <cstdio>
#include <cstdlib>

namespace tessaran::ofx {

namespace {
constexpr std::int64_t kMaxExtent = 0x7fffffff;
}  // namespace

std::string host_image_problem(const HostImageDesc& image) {
  if (!image.float_rgba) return "images must be 32-bit float RGBA";
  const std::int64_t width = host_image_width(image), height = host_image_height(image);
  if (width <= 0 || height <= 0) return "image has no pixels";
  // Checked before the multiply below: two 32-bit bounds can differ by up to 2^32 - 1, while 2^31
  // - 1 pixels of 16 bytes stays well inside 64 bits.
  if (width > kMaxExtent || height > kMaxExtent) return "image bounds are wider than 2^31 - 1 pixels";
  if (!image.has_pixels) return "image has no pixel data";
  // Rows may be padded, and host memory may run bottom-up (negative row bytes); rows
  // shorter than their pixels would overlap.
  const std::int64_t packed = width * kHostPixelBytes;
  // Widened before llabs so that a row distance of INT32_MIN has a magnitude that can be
  // represented.
  if (std::llabs(std::int64_t{image.row_bytes}) < packed) {
    char text[160];
    std::snprintf(text, sizeof text, "image rows of %lld bytes are shorter than their %lld bytes of pixels",
                  static_cast<long long>(image.row_bytes), static_cast<long long>(packed));
    return text;
  }
  return {};
}

std::string host_images_problem(const HostImageDesc& source, const HostImageDesc& output, bool device_buffers) {
  for (const HostImageDesc* image : {&source, &output}) {
    std::string problem = host_image_problem(*image);
    if (!problem.empty()) return problem;
  }
  if (source.x1 != output.x1 || source.y1 != output.y1 || source.x2 != output.x2 || source.y2 != output.y2) {
    char text[200];
    std::snprintf(text, sizeof text, "source bounds (%d,%d)-(%d,%d) differ from output bounds (%d,%d)-(%d,%d)",
                  source.x1, source.y1, source.x2, source.y2, output.x1, output.y1, output.x2, output.y2);
    return text;
  }
  if (device_buffers && (source.row_bytes < 0 || output.row_bytes < 0))
    return "OpenCL image buffers with bottom-up rows are not supported";
  return {};
}

std::size_t host_image_span(const HostImageDesc& image) {
  const std::int64_t width = host_image_width(image), height = host_image_height(image);
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t rows = static_cast<std::uint64_t>(height - 1);
  // Width 4, height 3 and row bytes of -80 give 2 * 80 + 4 * 16 = 224 bytes.
  return static_cast<std::size_t>(rows * static_cast<std::uint64_t>(std::llabs(std::int64_t{image.row_bytes})) +
                                  static_cast<std::uint64_t>(width) * kHostPixelBytes);
}

std::int64_t host_row_offset(const HostImageDesc& image, std::int64_t y) {
  const std::int64_t last = host_image_height(image) - 1;
  const std::int64_t distance = image.row_bytes;
  // With height 3 and row bytes of -64, row 0 is at 128 and row 2 at 0; with +64, row 0 is at 0
  // and row 2 at 128.
  return distance >= 0 ? y * distance : (last - y) * -distance;
}

}  // namespace tessaran::ofx
