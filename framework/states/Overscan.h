#pragma once
// The overscan section: which gate format and style frame the picture, and how the picture
// sits inside the gate.
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/states/RangedValue.h"

namespace tessaran::states {

enum PerforationMode : std::int32_t { kPerforationNegative = 0, kPerforationPositive = 1, kPerforationOff = 2 };
enum FilmOrientation : std::int32_t { kOrientationVertical = 0, kOrientationHorizontal = 1 };

class Overscan {
 public:
  // Takes the format id from the gate repository's default entry.
  Overscan();
  Overscan(const Overscan& other);
  Overscan& operator=(const Overscan& other);

  // The gate cache's test whether its textures are still valid: ids exactly, the five values
  // within 1e-5, exposure within 1e-3, the switches exactly. available, enabled and the ranges
  // are not compared; a NaN value compares unequal.
  bool operator==(const Overscan& other) const;

  bool available = true;
  bool enabled = false;
  std::string id = "film_gates_academy_super_35mm_137";
  std::string gate_shape_id = "film_gate_neat_normal";
  RangedValue scale{0.0f, 0.0f, 100.0f, 1.0f, 2.0f};
  RangedValue gate_defocus{0.0f, 0.0f, 100.0f, 0.0f, 25.0f};
  RangedValue lens_zoom{100.0f, 0.0f, 100.0f, 1.0f, 0.5f};  // falling: 1 at 0, 0.5 at 100
  RangedValue offset_x{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
  RangedValue offset_y{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
  float exposure = 0.0f;
  bool static_gate = true;
  std::int32_t perforation_mode = kPerforationNegative;  // PerforationModeValues
  std::int32_t film_orientation = kOrientationVertical;  // FilmOrientationValues
  bool flip = false;

 private:
  struct NoLookup {};
  explicit Overscan(NoLookup) {}
  mutable std::recursive_mutex lock_;
};

}  // namespace tessaran::states
