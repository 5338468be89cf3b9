#pragma once
// A value that changes a little from frame to frame, randomly but smoothly, within [min, max]:
// the curve runs in cycles of segments x period frames; each cycle has its own table of random
// keys, one every `period` frames, walked through with linear interpolation, and starts from
// the initial value.
//
// The curve is evaluated at a frame time, never stepped: the keys of cycle k are hashes of
// (seed, curve, k, key index), so frame t costs the same whether or not frame t - 1 was
// rendered, and gives the same value in any order, on any thread, in any process.
#include <cstdint>

namespace tessaran {

class RandomTimeCurve {
 public:
  // A period below 1 is taken as 1, segments below 1 as 1; a range given upside down is the
  // range between the two bounds.
  RandomTimeCurve(float min, float max, float initial, std::int32_t period, std::int32_t segments,
                  bool random_step);

  float get_min() const { return min_; }
  float get_max() const { return max_; }
  std::int32_t period() const { return period_; }
  std::int32_t segments() const { return segments_; }
  // Frames per cycle: segments x period.
  std::int64_t cycle_length() const { return static_cast<std::int64_t>(period_) * segments_; }

  // The value at frame time t of curve `curve` of an instance with `seed`. Between whole
  // frames the value lies on the line between the two neighbouring frames' values.
  float at(std::uint32_t seed, std::uint64_t curve, double t) const;

  // The frames at which a cycle of this curve starts (value = initial) are cycle_start + k x
  // cycle_length. Each curve has its own start, so the curves of one instance do not all sit at
  // their initial value on the same frame (frame 0, where a still is usually shown).
  std::int64_t cycle_start(std::uint32_t seed, std::uint64_t curve) const;

 private:
  float at_step(std::uint32_t seed, std::uint64_t curve, std::int64_t step) const;
  float key(std::uint32_t seed, std::uint64_t curve, std::int64_t cycle, std::int64_t index) const;

  float min_;
  float max_;
  float initial_;
  std::int32_t period_;
  std::int32_t segments_;
  bool random_step_;
};

}  // namespace tessaran
