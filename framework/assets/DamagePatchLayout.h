#pragma once
// What the embedded film-damage patch images are: per damage kind, groups of images of one size
// in a fixed order. The build-time generator draws them in this order and names them
// "<kind>/<number>_<width>x<height>.png" in one pack; the module reads each kind's images back
// in pack order.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaran::damage_layout {

struct SizeGroup {
  std::uint32_t count;
  std::uint32_t width;
  std::uint32_t height;
};

inline constexpr std::array<SizeGroup, 4> kDust = {{{200, 128, 128}, {200, 16, 16}, {200, 32, 32}, {200, 64, 64}}};
inline constexpr std::array<SizeGroup, 3> kHairs = {{{200, 128, 128}, {200, 256, 256}, {200, 64, 64}}};
inline constexpr std::array<SizeGroup, 4> kScratches = {
    {{50, 256, 1024}, {50, 64, 128}, {50, 128, 256}, {50, 128, 512}}};

struct KindLayout {
  std::string_view prefix;  // pack names of the kind start with it
  std::span<const SizeGroup> groups;
};

inline constexpr std::array<KindLayout, 3> kKinds = {{{"dust/", kDust}, {"hairs/", kHairs}, {"scratches/", kScratches}}};

}  // namespace tessaran::damage_layout
