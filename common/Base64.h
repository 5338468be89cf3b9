#pragma once
// Base64 of RFC 4648 with "=" padding and optional CR LF line breaks. The decoder is lenient
// on purpose: payloads come out of text metadata that editors re-wrap and re-indent, so every
// character outside the alphabet (breaks, blanks, padding) is skipped and decoding never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

// Line length in characters; lines hold line_length / 4 groups of four characters and are
// separated by CR LF. The text never ends with a line break. Pass 76 for wrapped output and
// 2147483647 for a single line; a length below 4 also gives a single line.
std::string base64_encode(const std::string& bytes, int line_length);

std::string base64_decode(const std::string& text);

// Decodes text and appends the bytes to out; returns the number of bytes appended. Groups
// cut short by the end of the text give one byte less than their characters (one character
// alone gives nothing).
std::size_t base64_decode_block(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace tessaran
