/*
 * Implements the overscan record's construction, copy and comparison. The default constructor
 * looks up the default gate. A copy skips that lookup by starting from a private no-lookup
 * constructor before assigning. Equality compares the sliders with float tolerances.
 */
#include "framework/states/Overscan.h"

#include <cmath>

#include "framework/gates/GateRepository.h"

namespace tessaran::states {

Overscan::Overscan() {
  // When the repository has no default bundle, id keeps its default.
  if (const auto bundle = gate_repository_instance().get(gate_repo::default_gate_key())) id = bundle->id;
}

Overscan::Overscan(const Overscan& other) : Overscan(NoLookup{}) { *this = other; }

Overscan& Overscan::operator=(const Overscan& other) {
  if (this == &other) return *this;
  // Both locks at once, never destination then source (two crossed assignments would deadlock).
  std::scoped_lock guard(lock_, other.lock_);
  id = other.id;
  gate_shape_id = other.gate_shape_id;
  scale = other.scale;
  gate_defocus = other.gate_defocus;
  lens_zoom = other.lens_zoom;
  offset_x = other.offset_x;
  offset_y = other.offset_y;
  exposure = other.exposure;
  static_gate = other.static_gate;
  perforation_mode = other.perforation_mode;
  film_orientation = other.film_orientation;
  flip = other.flip;
  available = other.available;
  enabled = other.enabled;
  return *this;
}

bool Overscan::operator==(const Overscan& other) const {
  const auto close = [](float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; };
  return id == other.id && gate_shape_id == other.gate_shape_id &&
         close(scale.value, other.scale.value, 1e-5f) && close(gate_defocus.value, other.gate_defocus.value, 1e-5f) &&
         close(lens_zoom.value, other.lens_zoom.value, 1e-5f) && close(offset_x.value, other.offset_x.value, 1e-5f) &&
         close(offset_y.value, other.offset_y.value, 1e-5f) && close(exposure, other.exposure, 1e-3f) &&
         static_gate == other.static_gate && perforation_mode == other.perforation_mode &&
         film_orientation == other.film_orientation && flip == other.flip;
}

}  // namespace tessaran::states
