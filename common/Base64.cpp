/*
 * Converts bytes to Base64 text and back, using the alphabet for encoding and a 256-entry table
 * built from it at compile time for decoding. Encoding writes one four-character group per three
 * input bytes, pads the last group with "=" and puts CR LF between lines of groups. Decoding
 * gathers four alphabet values at a time and skips every other byte. base64_decode is
 * base64_decode_block with a string result.
 */
#include "common/Base64.h"

#include <array>
#include <climits>

namespace tessaran {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value + 1 of each alphabet character, 0 for every byte that the decoder skips.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  // Storing i + 1 leaves 0 free to mean "skip": 'A' gets 1 and '/' gets 64.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i + 1);
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

}  // namespace

std::string base64_encode(const std::string& bytes, int line_length) {
  std::string out;
  const std::size_t size = bytes.size();
  if (size == 0) return out;

  // Rounds up, so 5 bytes give (5 + 2) / 3 = 2 groups, which is 8 characters.
  const std::size_t groups = (size + 2) / 3;
  // A length of 76 gives 19 groups per line. A length below 4 gives SIZE_MAX, which on_line never
  // reaches.
  const std::size_t per_line = line_length >= 4 ? static_cast<std::size_t>(line_length / 4) : SIZE_MAX;
  out.reserve(groups * 4 + (per_line == SIZE_MAX ? 0 : groups / per_line * 2));

  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t on_line = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t i = g * 3;
    const std::size_t real = size - i >= 3 ? 3 : size - i;
    const unsigned b0 = in[i];
    const unsigned b1 = real > 1 ? in[i + 1] : 0u;
    const unsigned b2 = real > 2 ? in[i + 2] : 0u;
    out.push_back(kAlphabet[b0 >> 2]);
    out.push_back(kAlphabet[((b0 & 3u) << 4) | (b1 >> 4)]);
    // One byte 0x4D gives "TQ==": 0x4D >> 2 = 19 ('T'), (0x4D & 3) << 4 = 16 ('Q'), then two pads.
    out.push_back(real > 1 ? kAlphabet[((b1 & 15u) << 2) | (b2 >> 6)] : '=');
    out.push_back(real > 2 ? kAlphabet[b2 & 63u] : '=');
    // A break is added only when another group follows, so the text never ends with CR LF.
    if (++on_line == per_line && g + 1 < groups) {
      out.append("\r\n");
      on_line = 0;
    }
  }
  return out;
}

std::size_t base64_decode_block(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.reserve(start + text.size() / 4 * 3 + 2);
  unsigned values[4] = {0, 0, 0, 0};
  int n = 0;
  for (const char c : text) {
    const unsigned v = kDecode[static_cast<unsigned char>(c)];
    // '=' is skipped like any other byte outside the alphabet.
    if (v == 0) continue;
    values[n++] = v - 1;
    if (n == 4) {
      out.push_back(static_cast<std::uint8_t>((values[0] << 2) | (values[1] >> 4)));
      out.push_back(static_cast<std::uint8_t>(((values[1] << 4) | (values[2] >> 2)) & 255u));
      out.push_back(static_cast<std::uint8_t>(((values[2] << 6) | values[3]) & 255u));
      n = 0;
    }
  }
  // Two leftover values give one byte, three give two, and a single one (6 bits) gives none;
  // "TQ==" ends with two and yields 0x4D.
  if (n >= 2) {
    for (int k = n; k < 4; ++k) values[k] = 0;
    out.push_back(static_cast<std::uint8_t>((values[0] << 2) | (values[1] >> 4)));
    if (n == 3) out.push_back(static_cast<std::uint8_t>(((values[1] << 4) | (values[2] >> 2)) & 255u));
  }
  return out.size() - start;
}

std::string base64_decode(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  base64_decode_block(text, bytes);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tessaran
