#include "common/RandomTimeCurve.h"

#include <algorithm>
#include <cmath>

#include "common/FrameRandom.h"

namespace tessaran {

namespace {

// Periods and segment counts come from preset files, so any int can arrive here. No film
// effect needs a cycle anywhere near these limits; they keep every index inside 64 bits and
// the random walk's per-frame sum (at most one term per segment) short.
constexpr std::int32_t kMaxPeriod = 1 << 16;
constexpr std::int32_t kMaxSegments = 1 << 16;

constexpr std::uint64_t kKeyStream = random_stream("curve key");
constexpr std::uint64_t kStartStream = random_stream("curve start");
constexpr std::uint64_t kJumpStream = random_stream("curve jump");
constexpr std::uint64_t kWeightStream = random_stream("curve weight");

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

RandomTimeCurve::RandomTimeCurve(float min, float max, float initial, std::int32_t period, std::int32_t segments,
                                 bool random_step)
    : min_(std::min(min, max)),
      max_(std::max(min, max)),
      initial_(initial),
      period_(std::clamp(period, 1, kMaxPeriod)),
      segments_(std::clamp(segments, 1, kMaxSegments)),
      random_step_(random_step) {}

std::int64_t RandomTimeCurve::cycle_start(std::uint32_t seed, std::uint64_t curve) const {
  return random_int(random_key(seed, curve, kStartStream), 0, cycle_length() - 1);
}

// Key `index` of cycle `cycle`. Without random steps the keys sit every period frames, the
// first and the last (index segments) at the initial value: a cycle ends where the next one
// starts, so the restart is no jump. With random steps every table entry is a key, the first
// and the last (index (segments + 1) x period - 1) at the initial value.
float RandomTimeCurve::key(std::uint32_t seed, std::uint64_t curve, std::int64_t cycle, std::int64_t index) const {
  const std::int64_t last = random_step_ ? cycle_length() + period_ - 1 : segments_;
  if (index <= 0 || index >= last) return initial_;
  return random_uniform(random_key(seed, curve, kKeyStream, cycle, index), min_, max_);
}

float RandomTimeCurve::at_step(std::uint32_t seed, std::uint64_t curve, std::int64_t step) const {
  const std::int64_t L = cycle_length();
  const std::int64_t P = period_;
  const std::int64_t s = step - cycle_start(seed, curve);
  const std::int64_t cycle = floor_div(s, L);
  const std::int64_t count = s - cycle * L;  // 0 .. L - 1

  if (!random_step_) {
    const std::int64_t j = count / P;
    const float a = key(seed, curve, cycle, j);
    const float b = key(seed, curve, cycle, j + 1);
    const float f = static_cast<float>(count % P) / static_cast<float>(P);
    return a + (b - a) * f;
  }

  // The jittered walk: at every multiple of the period the position jumps ahead by a random
  // whole number of entries below the period, and each frame interpolates towards an entry a
  // random distance ahead with a random weight. The position is the sum of the jumps so far in
  // this cycle, recomputed from their hashes: at most one term per segment.
  const auto jump = [&](std::int64_t n) {
    const float e = random_unit(random_key(seed, curve, kJumpStream, cycle, n));
    return std::min(static_cast<std::int64_t>(static_cast<float>(P) * e), P - 1);
  };
  std::int64_t position = 0;
  for (std::int64_t n = P; n <= count; n += P) position += jump(n);
  const std::int64_t ahead = jump(count);
  const float a = key(seed, curve, cycle, position);
  const float b = key(seed, curve, cycle, position + ahead);
  float f = random_unit(random_key(seed, curve, kWeightStream, cycle, count));
  f *= static_cast<float>(count - position) / static_cast<float>(ahead != 0 ? ahead : P);
  // The position falls behind the count, and the raw weight would carry the value past the
  // next key and out of [min, max]: interpolate, never extrapolate.
  f = std::clamp(f, 0.0f, 1.0f);
  return a + (b - a) * f;
}

float RandomTimeCurve::at(std::uint32_t seed, std::uint64_t curve, double t) const {
  if (!std::isfinite(t)) t = 0.0;
  // Beyond any timeline (2^52 frames) the fraction is gone anyway.
  t = std::clamp(t, -0x1p52, 0x1p52);
  const double whole = std::floor(t);
  const auto step = static_cast<std::int64_t>(whole);
  const float v0 = at_step(seed, curve, step);
  const float f = static_cast<float>(t - whole);
  if (f == 0.0f) return v0;
  const float v1 = at_step(seed, curve, step + 1);
  return v0 + (v1 - v0) * f;
}

}  // namespace tessaran
