#pragma once
// The frame images of the gate formats, carried in the module as one pack drawn at build time
// (tools/gate_images). The sets point into the module image: the frames are never copied, so a
// process that never frames a picture holds none of them in memory.
#include <cstdint>
#include <span>
#include <vector>

namespace tessaran {

// Encoded PNG frames of one gate style or perforation strip, in frame order. The bytes outlive
// every set (the module image, or storage a test keeps).
using GateImageSet = std::vector<std::span<const std::uint8_t>>;

// Set `set` (gates::ImageSet) of format `format` (index into gates::kFormats). A set the module
// does not carry is empty; its absence is logged once.
const GateImageSet& gate_image_set(int format, int set);

}  // namespace tessaran
