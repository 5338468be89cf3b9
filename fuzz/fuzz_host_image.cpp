// The image descriptions a host hands the plug-in (bounds, row distance, pixel type): a pair
// is refused with a reason, or every row of both images lies inside the span the copies
// assume. The rows are walked through a buffer of exactly that span, so a description the
// checks let through but the copy would overrun is a reported overflow.
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "ofx/HostImage.h"

namespace {

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

tessaran::ofx::HostImageDesc take_desc(const std::uint8_t*& data, std::size_t& size) {
  tessaran::ofx::HostImageDesc d;
  // Small bounds and row distances are the interesting ones; a flag byte picks full 32-bit
  // values instead.
  const std::uint8_t flags = take<std::uint8_t>(data, size);
  if (flags & 1) {
    d.x1 = take<std::int32_t>(data, size);
    d.y1 = take<std::int32_t>(data, size);
    d.x2 = take<std::int32_t>(data, size);
    d.y2 = take<std::int32_t>(data, size);
    d.row_bytes = take<std::int32_t>(data, size);
  } else {
    d.x1 = take<std::int8_t>(data, size);
    d.y1 = take<std::int8_t>(data, size);
    d.x2 = take<std::int8_t>(data, size);
    d.y2 = take<std::int8_t>(data, size);
    d.row_bytes = take<std::int16_t>(data, size);
  }
  d.float_rgba = (flags & 2) == 0;
  d.has_pixels = (flags & 4) == 0;
  return d;
}

// Touches the first and last byte of every row, as the copies in and out of the frame do.
void walk(const tessaran::ofx::HostImageDesc& d) {
  using namespace tessaran::ofx;
  const std::size_t span = host_image_span(d);
  FUZZ_CHECK(span >= static_cast<std::size_t>(host_image_width(d) * kHostPixelBytes));
  if (span > (std::size_t{1} << 24)) return;  // the arithmetic is checked; the memory is not
  std::vector<unsigned char> buffer(span);
  const std::int64_t row = host_image_width(d) * kHostPixelBytes;
  volatile unsigned sum = 0;
  for (std::int64_t y = 0; y < host_image_height(d); ++y) {
    const std::int64_t offset = host_row_offset(d, y);
    FUZZ_CHECK(offset >= 0);
    sum += buffer[static_cast<std::size_t>(offset)] + buffer[static_cast<std::size_t>(offset + row - 1)];
  }
  // The pixel pointer's row, then one row on by row_bytes, is the next row.
  if (host_image_height(d) > 1) FUZZ_CHECK(host_row_offset(d, 1) - host_row_offset(d, 0) == d.row_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran::ofx;
  const bool device_buffers = take<std::uint8_t>(data, size) & 1;
  const HostImageDesc source = take_desc(data, size);
  const HostImageDesc output = take_desc(data, size);
  const std::string problem = host_images_problem(source, output, device_buffers);
  if (!problem.empty()) return 0;
  for (const HostImageDesc* d : {&source, &output}) {
    FUZZ_CHECK(d->float_rgba && d->has_pixels);
    FUZZ_CHECK(host_image_width(*d) > 0 && host_image_height(*d) > 0);
    // The plug-in's own records keep the bounds as 32-bit values and subtract them there.
    FUZZ_CHECK(host_image_width(*d) <= 0x7fffffff && host_image_height(*d) <= 0x7fffffff);
    if (device_buffers) FUZZ_CHECK(d->row_bytes > 0);
    walk(*d);
  }
  return 0;
}
