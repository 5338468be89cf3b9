// The built-in colour tables, used in place from the module image. The generated data file
// (baked at build time, see cmake/tables.cmake) holds eight blocks back to back, each a header
// of two little-endian 64-bit words (size, channels) followed by size^3 RGBA float entries.
#include "framework/assets/BuiltinLuts.h"

#include <array>
#include <cstring>


extern "C" const unsigned char tessaran_builtin_lut_blocks[];
extern "C" const unsigned char tessaran_builtin_lut_blocks_end[];

namespace tessaran {
namespace {

constexpr std::size_t kBuiltinEdge = 65;
constexpr std::size_t kBuiltinChannels = 4;
constexpr std::size_t kBlockHeader = 16;
constexpr std::size_t kBlockBytes =
    kBlockHeader + kBuiltinEdge * kBuiltinEdge * kBuiltinEdge * kBuiltinChannels * sizeof(float);

using Descriptors = std::array<LutParameters, kBuiltinClutCount>;

// Fills descriptor `index` from its block. A block that is missing or whose header disagrees
// with the fixed layout leaves the descriptor disabled rather than pointing at bad data.
void make_builtin_clut(LutParameters& descriptor, std::size_t index) {
  descriptor = LutParameters{};
  const std::size_t available =
      static_cast<std::size_t>(tessaran_builtin_lut_blocks_end - tessaran_builtin_lut_blocks);
  if (available < (index + 1) * kBlockBytes) return;
  const unsigned char* block = tessaran_builtin_lut_blocks + index * kBlockBytes;
  std::uint64_t header[2];
  std::memcpy(header, block, sizeof header);
  if (header[0] != kBuiltinEdge || header[1] != kBuiltinChannels) return;
  descriptor.enabled = 1;
  descriptor.size = static_cast<std::uint32_t>(header[0]);
  descriptor.channels = static_cast<std::uint32_t>(header[1]);
  descriptor.data = reinterpret_cast<const float*>(block + kBlockHeader);
}

const Descriptors& descriptors() {
  static const Descriptors filled = [] {
    Descriptors d;
    for (std::size_t i = 0; i < kBuiltinClutCount; ++i) make_builtin_clut(d[i], i);
    return d;
  }();
  return filled;
}

// Filled at module start, as every colour-space list expects; any earlier reader (another
// static initialiser) fills them on its own first call.
[[maybe_unused]] const bool filled_at_start = (descriptors(), true);

}  // namespace

const LutParameters& builtin_clut(std::size_t index) noexcept {
  static const LutParameters disabled{};
  if (index >= kBuiltinClutCount) return disabled;
  return descriptors()[index];
}

}  // namespace tessaran
