/*
 * Maps panel values into working ranges, and gives the grain helpers the panel position and the
 * resolution response.
 */
#include "framework/states/RangedValue.h"

namespace tessaran::states {

float RangedValue::mapped(bool inverse) const noexcept {
  // With lens_zoom's range 0..100 mapped to 1..0.5, value 50 gives ratio 0.5 and a result of 0.75.
  const float ratio = inverse ? (max - value) / (max - min) : (value - min) / (max - min);
  return (hi - lo) * ratio + lo;
}

float normalized_offset(const RangedValue& v) noexcept {
  return (v.value - v.min) / (v.max - v.min) + v.min;
}

float resolution_response(const RangedValue& v) noexcept {
  const float n = normalized_offset(v);
  return n * 0.68f + n * n * 0.12f + 0.2f;
}

}  // namespace tessaran::states
