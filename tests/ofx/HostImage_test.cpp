// What the plug-in accepts of the images a host hands it, before a byte is copied: the checks
// and the span every copy in and out of the frame relies on.
#include <gtest/gtest.h>

#include <climits>

#include "ofx/HostImage.h"

namespace tessaran::ofx {
namespace {

// Builds a descriptor flagged as 32-bit float RGBA with pixel data, so each case below starts from
// an image whose format passes and changes only its bounds, its row bytes or one flag.
HostImageDesc image(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t row_bytes) {
  HostImageDesc d;
  d.x1 = x1;
  d.y1 = y1;
  d.x2 = x2;
  d.y2 = y2;
  d.row_bytes = row_bytes;
  d.float_rgba = true;
  d.has_pixels = true;
  return d;
}

// Each case checks a source and output pair, and an expected problem is matched as a substring of
// the returned message, so the wording around it may change. Pixels are 16 bytes here: four of
// them fill a 64-byte row, so 63 is one byte short.
TEST(HostImage, PairsAreRefusedWithTheirReason) {
  HostImageDesc bytes8 = image(0, 0, 4, 4, 64);
  bytes8.float_rgba = false;
  HostImageDesc no_data = image(0, 0, 4, 4, 64);
  no_data.has_pixels = false;
  struct Case {
    const char* name;
    HostImageDesc source, output;
    bool device_buffers;
    const char* problem;  // empty: accepted
  };
  // Negative row bytes pass on host memory but are refused with device buffers. Source and output
  // may pad their rows differently as long as their bounds match: the 8-wide padded case needs 128
  // bytes a row, below both 160 and 200. The overflow cases span 2^32 - 1 columns and 2^31 + 1
  // rows, and the taller one still reports as wider.
  const Case cases[] = {
      {"packed", image(0, 0, 4, 4, 64), image(0, 0, 4, 4, 64), false, ""},
      {"padded, bottom-up, off the origin", image(-3, 2, 5, 9, -160), image(-3, 2, 5, 9, 200), false, ""},
      {"padded device buffers", image(0, 0, 16, 2, 512), image(0, 0, 16, 2, 256), true, ""},
      {"bottom-up device buffers", image(0, 0, 4, 4, -64), image(0, 0, 4, 4, 64), true, "bottom-up rows are not supported"},
      {"8-bit pixels", bytes8, image(0, 0, 4, 4, 64), false, "must be 32-bit float RGBA"},
      {"no pixel data", image(0, 0, 4, 4, 64), no_data, false, "no pixel data"},
      {"empty bounds", image(5, 0, 5, 4, 64), image(5, 0, 5, 4, 64), false, "has no pixels"},
      {"reversed bounds", image(0, 4, 4, 0, 64), image(0, 4, 4, 0, 64), false, "has no pixels"},
      {"rows shorter than their pixels", image(0, 0, 4, 4, 63), image(0, 0, 4, 4, 64), false,
       "rows of 63 bytes are shorter than their 64 bytes"},
      {"bottom-up rows shorter than their pixels", image(0, 0, 4, 4, -48), image(0, 0, 4, 4, 64), false,
       "rows of -48 bytes are shorter"},
      // x2 - x1 of these does not fit 32 bits (it used to be computed in 32 bits).
      {"bounds wider than 2^31 - 1", image(INT_MIN, 0, INT_MAX, 1, INT_MAX), image(INT_MIN, 0, INT_MAX, 1, INT_MAX),
       false, "wider than 2^31 - 1 pixels"},
      {"bounds taller than 2^31 - 1", image(0, -2, 4, INT_MAX, 64), image(0, -2, 4, INT_MAX, 64), false,
       "wider than 2^31 - 1 pixels"},
      {"source and output bounds differ", image(0, 0, 4, 4, 64), image(0, 0, 4, 5, 64), false,
       "source bounds (0,0)-(4,4) differ from output bounds (0,0)-(4,5)"},
  };
  for (const Case& c : cases) {
    // Every case runs through one loop, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    const std::string problem = host_images_problem(c.source, c.output, c.device_buffers);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// For each layout, the 48 bytes of every row (three 16-byte pixels) must lie inside the span, and
// successive rows must lie exactly row_bytes apart.
TEST(HostImage, RowsLieInsideTheSpan) {
  for (const HostImageDesc& d : {image(0, 0, 3, 5, 48), image(0, 0, 3, 5, 80), image(0, 0, 3, 5, -80),
                                 image(0, 0, 3, 1, -48)}) {
    SCOPED_TRACE(d.row_bytes);
    ASSERT_EQ(host_image_problem(d), "");
    const std::size_t span = host_image_span(d);
    // The last row needs only its pixels, not its padding: five rows of 80 bytes give a span of 4
    // * 80 + 48 = 368.
    EXPECT_EQ(span, std::size_t((d.y2 - 1) * (d.row_bytes < 0 ? -d.row_bytes : d.row_bytes) + 48));
    for (std::int64_t y = 0; y < 5 && y < d.y2; ++y) {
      const std::int64_t offset = host_row_offset(d, y);
      EXPECT_GE(offset, 0);
      // With -80 these checks pin row 0 at offset 320 and row 4 at 0, so bottom-up rows count down
      // from the end of the span.
      EXPECT_LE(static_cast<std::size_t>(offset + 48), span);
      if (y > 0) {
        EXPECT_EQ(offset - host_row_offset(d, y - 1), d.row_bytes);
      }
    }
  }
  // The largest bounds a host can pass: the arithmetic stays in 64 bits.
  const HostImageDesc widest = image(0, 0, INT_MAX, 2, INT_MAX);
  // INT_MAX pixels of 16 bytes make 34359738352 bytes, and the message must print that figure
  // without wrapping.
  EXPECT_EQ(host_image_problem(widest), "image rows of 2147483647 bytes are shorter than their 34359738352 bytes of pixels");
  const HostImageDesc tallest = image(0, 0, 1, INT_MAX, -16);
  ASSERT_EQ(host_image_problem(tallest), "");
  // The span is almost 32 GiB. The expected value is computed in size_t, so it does not wrap
  // either.
  EXPECT_EQ(host_image_span(tallest), std::size_t{16} * (std::size_t{INT_MAX} - 1) + 16);
}

}  // namespace
}  // namespace tessaran::ofx
