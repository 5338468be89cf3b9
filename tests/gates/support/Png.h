#pragma once
// A small PNG reader of the tests' own (zlib and the PNG chunk layout, nothing of OpenCV or
// libpng), to check the embedded frames independently of the decoder the plug-in uses.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gates_test {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;
};

// The header of a PNG whose signature and chunk CRCs are all sound; false with a reason
// otherwise.
bool read_png_header(std::span<const std::uint8_t> png, PngHeader& header, std::string& error);

// The pixels of an 8-bit RGBA, non-interlaced PNG, width x height x 4 bytes (every filter type
// undone); false with a reason for anything else.
bool decode_rgba8(std::span<const std::uint8_t> png, PngHeader& header, std::vector<std::uint8_t>& pixels,
                  std::string& error);

}  // namespace gates_test
