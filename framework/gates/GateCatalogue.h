#pragma once
// The seven built-in film-gate formats: picture-window geometry, four gate styles and the two
// perforation strips of each. Frame images are attached by the gate image tables; until those
// are part of the build `frames` is null.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Math.h"
#include "framework/states/PatchState.h"

namespace tessaran {

// Encoded PNG frames of one gate style or perforation strip.
using GateImageSet = std::vector<std::vector<std::uint8_t>>;

// Pixel geometry of one format's gate images (origin top-left, y down).
struct GateGeometry {
  math::float2 frame_size;
  math::float2 top_left;
  math::float2 bottom_left;
  math::float2 bottom_right;
  math::float2 top_right;
};

// One gate style or one perforation strip.
struct OverscanPatchDefinition {
  states::PatchState state;  // only id, name and reference_size are read
  const GateImageSet* frames = nullptr;
  bool left = false;   // perforations: strip shown on the left
  bool right = false;  // perforations: strip shown on the right
  float parameter = 0.0f;
};

struct OverscanBundleDefinition {
  std::string id;
  std::string name;
  std::vector<std::int32_t> availability;
  float aspect = 0.0f;
  GateGeometry geometry;
  std::vector<OverscanPatchDefinition> gates;  // Neat Normal, Neat Sharp, Neat Rounded, OFF
  OverscanPatchDefinition negative_perforation;
  OverscanPatchDefinition positive_perforation;
  float perforation_exposure = 0.0f;  // added to the overscan exposure for the perforation layer
};

// The formats in the order of the gate-type choice; the fifth is the default.
const std::vector<OverscanBundleDefinition>& gate_catalogue();

}  // namespace tessaran
