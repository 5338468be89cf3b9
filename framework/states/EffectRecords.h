#pragma once
// Records of the effect sections: grain, halation, bloom, vignette, film breath, gate weave,
// film compression, and the blur and colour-checker tools (the last two are never written).
// All are plain values: copy and assignment are member-wise.
#include <cstdint>

#include "framework/states/RangedValue.h"

namespace tessaran::states {

enum GrainResolutionType : std::int32_t { kGrainNegative = 0, kGrainPositive = 1 };
enum GrainType : std::int32_t { kAnalogueGrain = 0, kNoiseGrain = 1 };

struct Grain {
  struct CanvasSize {
    float width = 5200.0f;
    float height = 3100.0f;

    bool operator==(const CanvasSize&) const = default;
  };

  bool available = true;
  bool enabled = true;
  CanvasSize canvas_size;  // pixels of the film frame the grain is synthesised at
  RangedValue scale{1.0f, 1.0f, 48.0f, 1.0f, 2.5f};
  RangedTriple amount{20.0f, 0.0f, 100.0f};
  RangedTriple shadows{50.0f, 0.0f, 100.0f};
  RangedTriple midtones{75.0f, 0.0f, 100.0f};
  RangedTriple highlights{50.0f, 0.0f, 100.0f};
  RangedTriple color{50.0f, 0.0f, 100.0f};
  // min above max on purpose: the mapped value falls from 16 at 0 to 0.1 at 100. The panel
  // shows 0..100 by taking max as its lower and min as its upper bound.
  RangedValue resolution_factor{75.0f, 100.0f, 0.0f, 0.1f, 16.0f};
  float cluster_size = 1.6f;
  float rotation = 1.0f;
  bool is_colored = true;
  bool is_clustered = true;
  std::int32_t resolution_type = kGrainNegative;
  std::int32_t type = kAnalogueGrain;

  bool operator==(const Grain&) const = default;
};

// Shows the stage's own contribution instead of the composed frame.
struct MaskView {
  bool mode = false;
  float level = 1.0f;

  bool operator==(const MaskView&) const = default;
};

struct Halation {
  struct Exposure {
    RangedValue threshold{80.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue low{0.0f, 0.0f, 100.0f, 0.0f, 0.95f};
    RangedValue high{80.0f, 0.0f, 100.0f, 0.05f, 1.0f};

    bool operator==(const Exposure&) const = default;
  };

  bool available = true;
  bool enabled = false;
  float basic_size = 1080.0f;  // nominal frame height the stage works at
  MaskView mask_view;
  Exposure exposure;
  RangedValue local_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 16.0f};
  RangedValue hue{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue power{40.0f, 0.0f, 100.0f, -0.5f, 2.0f};
  RangedValue smoothness{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue blue_compensation{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue global_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 1.5f};
  RangedValue opacity{80.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const Halation&) const = default;
};

struct Bloom {
  struct EdgesMask {
    float edge_radius = 5.0f;
    float edge_width = 4.0f;
    float edge_strength = 2.0f;
    RangedValue details_radius{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const EdgesMask&) const = default;
  };
  struct InverseMask {
    float edge_radius = 32.0f;

    bool operator==(const InverseMask&) const = default;
  };
  struct Emitter {
    RangedTriple thresholds{80.0f, 0.0f, 100.0f};  // written with "upper_value" for "value"
    RangedValue diffusion_amount{70.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue brightness_amplify{50.0f, 0.0f, 100.0f, 0.0f, 1.1f};
    InverseMask inverse_mask;

    bool operator==(const Emitter&) const = default;
  };

  bool available = true;
  bool enabled = false;
  float basic_size = 1080.0f;
  MaskView mask_view;
  RangedValue lights_mask_level{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  EdgesMask edges_mask;
  Emitter bloom;
  RangedValue falloff{30.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const Bloom&) const = default;
};

struct Vignette {
  struct Coord {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Coord&) const = default;
  };
  struct Position {
    Coord coord;  // centre of the vignette
    bool in_progress = false;

    bool operator==(const Position&) const = default;
  };

  bool available = true;
  bool enabled = false;
  MaskView mask_view;
  RangedValue gradient{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};   // size
  RangedValue feather{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};  // edge softness; never written
  RangedValue exposure{-0.25f, -2.0f, 2.0f, 0.0f, 1.0f};
  Position position;
  RangedValue ratio{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};
  RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const Vignette&) const = default;
};

// Strength of one randomly varying quantity of film breath or gate weave.
struct TimeCurve {
  RangedValue impact;

  bool operator==(const TimeCurve&) const = default;
};

struct FilmBreath {
  bool available = false;
  bool enabled = false;
  std::int32_t period = 3;   // frames between two random key values
  std::int32_t length = 24;  // segments of the random time curves
  TimeCurve exposure{{10.0f, 0.0f, 100.0f, 0.0f, 0.2f}};
  TimeCurve contrast{{10.0f, 0.0f, 100.0f, 0.0f, 4.0f}};
  TimeCurve color{{10.0f, 0.0f, 100.0f, 0.0f, 5.0f}};
  RangedValue impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const FilmBreath&) const = default;
};

struct GateWeave {
  bool available = false;
  bool enabled = false;
  bool auto_zoom = true;
  std::int32_t period = 3;
  std::int32_t length = 24;
  // The weave of the current frame, written by the per-instance animation on every refresh.
  float scale = 1.0f;
  float translate_x = 0.0f;
  float translate_y = 0.0f;
  float angle = 0.0f;
  TimeCurve translate_curve_x{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
  TimeCurve translate_curve_y{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
  TimeCurve rotate{{5.0f, 0.0f, 100.0f, 0.0f, 0.01f}};
  RangedValue impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const GateWeave&) const = default;
};

struct FilmCompression {
  bool available = true;
  bool enabled = false;
  RangedValue impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedTriple white_point{100.0f, 50.0f, 120.0f};  // the stage takes value / 100
  RangedValue range{30.0f, 0.0f, 100.0f, 0.0f, 0.9f};
  RangedValue color_density{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  bool operator==(const FilmCompression&) const = default;
};

struct Blur {
  bool available = false;
  bool enabled = false;
  bool legacy = false;
  bool gang = true;
  RangedValue red_radius{4.0f, 0.0f, 120.0f, 0.0f, 1.0f};
  RangedValue green_radius{4.0f, 0.0f, 120.0f, 0.0f, 1.0f};
  RangedValue blue_radius{4.0f, 0.0f, 120.0f, 0.0f, 1.0f};

  bool operator==(const Blur&) const = default;
};

struct ColorCheckerOptions {
  bool available = false;
  bool enabled = false;
  std::int32_t target = 0;  // position in ColorCheckerLabels

  bool operator==(const ColorCheckerOptions&) const = default;
};

}  // namespace tessaran::states
