/*
 * Parses PNGs with zlib alone. chunks checks the signature and each chunk's CRC, stopping at IEND.
 * read_png_header takes IHDR from that list. decode_rgba8 joins the IDAT payloads, inflates them
 * and undoes each row's filter into packed RGBA bytes. Chunk data are spans into the caller's
 * buffer, so that buffer must outlive the list.
 */
#include "gates/support/Png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace gates_test {

namespace {

// Big-endian, the byte order of PNG lengths, CRCs and IHDR fields.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Chunk {
  std::string type;
  std::span<const std::uint8_t> data;
};

// A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12. The CRC
// covers type and data, so length + 4 bytes from the type. The bound is written as size - at - 12,
// which cannot wrap, because at + 12 <= size holds inside the loop. Example: an empty IEND at
// offset 33 spans bytes 33 to 44 and ends the walk.
bool chunks(std::span<const std::uint8_t> png, std::vector<Chunk>& out, std::string& error) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return error = "no PNG signature", false;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png.data() + at);
    if (length > png.size() - at - 12) return error = "chunk beyond the end", false;
    const std::uint8_t* type = png.data() + at + 4;
    const std::uint32_t crc = be32(type + 4 + length);
    if (crc32(0, type, length + 4) != crc) return error = "bad CRC in " + std::string(type, type + 4), false;
    out.push_back({std::string(type, type + 4), png.subspan(at + 8, length)});
    at += 12 + length;
    if (out.back().type == "IEND") return true;
  }
  return error = "no IEND", false;
}

// Picks whichever of left a, up b and up-left c is nearest a + b - c, with ties going to a and
// then b. For example, a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c is chosen.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool read_png_header(std::span<const std::uint8_t> png, PngHeader& header, std::string& error) {
  std::vector<Chunk> list;
  if (!chunks(png, list, error)) return false;
  if (list.empty() || list.front().type != "IHDR" || list.front().data.size() != 13)
    return error = "IHDR is not the first chunk", false;
  const auto* d = list.front().data.data();
  // IHDR is width, height, depth, colour type, compression, filter method and interlace; bytes 10
  // and 11 are not kept.
  header = {be32(d), be32(d + 4), d[8], d[9], d[12]};
  return true;
}

bool decode_rgba8(std::span<const std::uint8_t> png, PngHeader& header, std::vector<std::uint8_t>& pixels,
                  std::string& error) {
  std::vector<Chunk> list;
  if (!chunks(png, list, error) || !read_png_header(png, header, error)) return false;
  if (header.bit_depth != 8 || header.colour_type != 6 || header.interlace != 0)
    return error = "not an 8-bit RGBA non-interlaced PNG", false;
  std::vector<std::uint8_t> compressed;
  for (const auto& chunk : list)
    if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
  const std::size_t stride = std::size_t(header.width) * 4;
  // Each row inflates to one filter byte plus width x 4 bytes, so a 2 x 3 image must give exactly
  // 3 x 9 = 27 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * header.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      raw_size != raw.size())
    return error = "image data does not inflate to the image size", false;

  pixels.assign(stride * header.height, 0);
  for (std::size_t y = 0; y < header.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = raw.data() + y * (stride + 1) + 1;
    std::uint8_t* row = pixels.data() + y * stride;
    // Predictions use bytes already decoded in this row and the row above, so rows must be undone
    // top to bottom. The first row and the first pixel of each row see zeros.
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = paeth(a, b, c); break;
        default: return error = "unknown filter type", false;
      }
      // The sum wraps modulo 256 through the cast, as PNG filtering requires; the average above
      // floors.
      row[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
  }
  return true;
}

}  // namespace gates_test
