#pragma once
// Gate formats made up by the tests, with frames drawn here: small, hard-edged and of known
// colours, so what the cache and the overscan make of them can be worked out exactly.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/gates/GateCatalogue.h"

namespace gates_test {

struct SyntheticLayout {
  int width = 64, height = 36;           // gate frames
  int x0 = 16, x1 = 48, y0 = 9, y1 = 27;  // window: transparent columns x0..x1-1, rows y0..y1-1
  int frames = 10;                       // of each real style (the OFF style has one)
  int strip_width = 8;                   // perforation strips, as high as the gate
  int band_left = 2, band_right = 6;     // opaque columns of a strip
  float negative_grey = 0.25f, positive_grey = 0.75f;
  bool left = true, right = false;       // strip sides
  float perforation_exposure = 0.0f;
};

// A format whose frames live as long as the returned object. The gate cache files what it makes
// of a format under the format's id: formats that one test hands to the cache at the same time
// or one after the other need ids of their own, unless the cache is cleared between them.
struct SyntheticFormat {
  std::vector<std::vector<std::uint8_t>> storage;
  std::array<tessaran::GateImageSet, 6> sets;
  std::shared_ptr<tessaran::OverscanBundleDefinition> bundle;
};

// Style ids are the catalogue's ("film_gate_neat_normal" ... "film_gate_empty"). Gate frame n is
// black and opaque outside the window with red = n / 255 in the gate (so frames differ), clear
// inside; strips are grey in the band, transparent elsewhere.
std::shared_ptr<SyntheticFormat> synthetic_format(const SyntheticLayout& layout = {}, const std::string& id = "synthetic");

// The frames of set `set` replaced by bytes that are no PNG.
void spoil(SyntheticFormat& format, int set);

}  // namespace gates_test
