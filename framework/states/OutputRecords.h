#pragma once
// What leaves the chain: output impact, monitoring overlays and the LUT export switches.
#include <cstdint>

#include "framework/states/RangedValue.h"

namespace tessaran::states {

struct FalseColors {
  bool available = true;
  bool enabled = false;
  bool scale_enabled = true;

  bool operator==(const FalseColors&) const = default;
};

struct ClippingColors {
  bool available = true;
  bool enabled = false;
  float low = 5.0f / 255.0f;     // luminance at or below: clipped shadow; never written
  float high = 250.0f / 255.0f;  // at or above: clipped highlight; never written

  bool operator==(const ClippingColors&) const = default;
};

// No `enabled` flag: its second flag switches the output colour-space stage.
struct Output {
  bool available = true;
  bool space_active = true;
  FalseColors false_colors;
  ClippingColors clipping_colors;
  RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const Output&) const = default;
};

enum LutSize : std::int32_t { kLutSmall = 0, kLutNormal = 1 };

struct Export {
  struct Options {
    std::int32_t resolution = kLutNormal;  // LutSizeValues

    bool operator==(const Options&) const = default;
  };
  struct Enabled {
    bool grain = false;
    bool bloom = false;
    bool halation = false;
    bool vignette = false;
    bool film_damage = false;
    bool auto_expand = false;
    bool film_breath = false;
    bool gate_weave = false;
    bool overscan = false;
    bool camera_profile = true;  // the negation of "exportDisableInputTransform"
    bool film_compression = true;
    bool developer = true;

    bool operator==(const Enabled&) const = default;
  };

  Options options;
  Enabled enabled;

  bool operator==(const Export&) const = default;
};

}  // namespace tessaran::states
