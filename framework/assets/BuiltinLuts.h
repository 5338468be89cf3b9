#pragma once
// Descriptors of the eight built-in 65x65x65 RGBA float colour tables: four forward/inverse
// pairs, in this order: ACEScct, "DVR WG/Rec709", "DVR WG/Intermediate", Cineon. Colour-space
// records copy a descriptor by value into their table slots; the data stays owned by the module.
//
// `builtin_clut` is the seam to the generated tables. Until the tables are part of the build,
// BuiltinLutsUnavailable.cpp supplies a weak stand-in that hands out disabled descriptors
// (enabled 0, the shared empty placeholder): a colour space then simply has no table, it never
// pretends to have data. The file that defines the real tables replaces that stand-in.
#include <cstddef>
#include <cstdint>

namespace tessaran {

// Four floats of zero shared by every descriptor that has no table.
const float* empty_lut_data() noexcept;

// Host form of TSRN_LutParameters (enabled, size, channels) plus the table's data. Entries are
// `channels` floats each, red fastest, then green, then blue; size is the edge length.
struct LutParameters {
  std::uint32_t enabled = 0;
  std::uint32_t size = 1;
  std::uint32_t channels = 4;
  const float* data = empty_lut_data();

  bool operator==(const LutParameters&) const = default;
};

enum class BuiltinClut : std::size_t {
  AcesCctForward = 0,
  AcesCctInverse = 1,
  DvrWgRec709Forward = 2,
  DvrWgRec709Inverse = 3,
  DvrWgIntermediateForward = 4,
  DvrWgIntermediateInverse = 5,
  CineonForward = 6,
  CineonInverse = 7,
};

inline constexpr std::size_t kBuiltinClutCount = 8;

// Descriptor number `index` (0..7, the order above). An index out of range gives a disabled
// descriptor. Valid for the life of the process; safe from any thread after module start.
const LutParameters& builtin_clut(std::size_t index) noexcept;

inline const LutParameters& builtin_clut(BuiltinClut which) noexcept {
  return builtin_clut(static_cast<std::size_t>(which));
}

}  // namespace tessaran
