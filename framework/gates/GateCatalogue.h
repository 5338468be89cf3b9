#pragma once
// The seven built-in film-gate formats: picture-window geometry, four gate styles and the two
// perforation strips of each, with their embedded frame images (framework/gates/GateFormats.h
// holds the numbers, GateImages the frames).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gates/GateGeometry.h"
#include "framework/gates/GateImages.h"
#include "framework/states/PatchState.h"

namespace tessaran {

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
