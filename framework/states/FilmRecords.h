/*
 * Holds plain value records of the film look. Each one compares member-wise through defaulted
 * equality, so a profile compares its whole CLutFile, id hash included.
 */
#pragma once
// The film look: negative film profile, black/white expansion and the print stage.
#include <cstdint>

#include "framework/states/InputRecords.h"
#include "framework/states/RangedValue.h"

namespace tessaran::states {

// Also the print media inside `Print`.
struct FilmProfile {
  bool available = true;
  bool enabled = true;
  bool compensate_paper = false;
  float iso_index = 0.0f;  // weighs the under/normal/over-exposed tables; panel -2..2
  RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};  // never written, not on the panel
  bool compression_enabled = true;
  RangedValue compression_impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  CLutFile profile;

  bool operator==(const FilmProfile&) const = default;
};

struct Cut {
  float low = 0.001f;
  float high = 0.001f;

  bool operator==(const Cut&) const = default;
};

// The values match ExpandColorModeValues, the value stored at each panel position.
enum ExpandColorMode : std::int32_t { kExpandNormal = 0, kExpandLuma = 1 };

struct Expand {
  struct Value {
    std::int32_t mode = kExpandNormal;  // ExpandColorModeValues
    float impact = 1.0f;

    bool operator==(const Value&) const = default;
  };

  bool available = true;
  bool enabled = true;
  bool auto_enabled = false;
  // The panel ranges of blacks and whites meet at 30 and do not overlap.
  RangedTriple blacks{0.0f, -20.0f, 30.0f};
  RangedTriple whites{100.0f, 30.0f, 120.0f};
  Value value;
  Cut clipping;

  bool operator==(const Expand&) const = default;
};

struct ColorHead {
  struct Blending {
    std::int32_t mode = 0;
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const Blending&) const = default;
  };

  bool available = true;
  bool enabled = false;
  // Following the endpoint mapping spelled out for grain resolution, the panel ends -50 and 50
  // stand for -1 and 1 here.
  RangedValue yellow{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
  RangedValue magenta{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
  RangedValue cyan{0.0f, -50.0f, 50.0f, -1.0f, 1.0f};
  RangedValue preserve_exposure{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  Blending blending;
  bool preserve_density = false;
  bool colors_gang = false;

  bool operator==(const ColorHead&) const = default;
};

struct SplitToning {
  bool enabled = false;
  // Shadows and highlights reach 0.8 either way at the panel ends, midtones only 0.65.
  RangedValue shadows{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
  RangedValue midtones{0.0f, -100.0f, 100.0f, -0.65f, 0.65f};
  RangedValue highlights{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};

  bool operator==(const SplitToning&) const = default;
};

struct Print {
  bool available = true;
  bool enabled = true;
  bool cineon_print_space = false;
  // Built by default_print_media, so a default Print's media equals a default FilmProfile in all
  // but compression_enabled. The static function may be called here because default member
  // initializers see the complete class.
  FilmProfile print_media = default_print_media();
  float print_density = 4.0f;
  float exposure = 0.0f;
  // Spans -0.5..0.5 across a panel range of -50..50, narrower than the colour-density mapping
  // below.
  RangedValue tonal_contrast{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
  RangedValue color_density{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
  RangedValue saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  bool print_film_emulation = false;
  std::int32_t print_model = 200;
  ColorHead color_head;
  SplitToning toning;

  bool operator==(const Print&) const = default;

  // A default film profile whose compression is off.
  static FilmProfile default_print_media() {
    FilmProfile media;
    media.compression_enabled = false;
    return media;
  }
};

}  // namespace tessaran::states
