#pragma once
// The two shapes of an adjustable number. `value`, `min` and `max` are what the parameter panel
// shows; `lo` and `hi` are the working range the kernels receive after mapping. Only the panel
// triple ever leaves the program (preset files); the working range is fixed by the record that
// holds the value.

namespace tessaran::states {

struct RangedValue {
  float value = 0.0f;
  float min = 0.0f;
  float max = 1.0f;
  float lo = 0.0f;
  float hi = 1.0f;

  // lo + (hi - lo) * (value - min) / (max - min); the inverse form uses (max - value). No
  // clamping: a value beyond the panel range maps beyond the working range in proportion.
  float mapped(bool inverse = false) const noexcept;

  bool operator==(const RangedValue&) const = default;
};

// A panel number that kernels take as it is (no working range).
struct RangedTriple {
  float value = 0.0f;
  float min = 0.0f;
  float max = 1.0f;

  bool operator==(const RangedTriple&) const = default;
};

// (value - min) / (max - min) + min: the lower bound is added back after the division, which
// the grain kernels were tuned with; it is the plain 0..1 position only when min is 0.
float normalized_offset(const RangedValue& v) noexcept;

// n * 0.68 + n * n * 0.12 + 0.2 with n = normalized_offset(v): 0.2 at n = 0, 1.0 at n = 1.
float resolution_response(const RangedValue& v) noexcept;

}  // namespace tessaran::states

namespace tessaran {
using states::RangedTriple;
using states::RangedValue;
}  // namespace tessaran
