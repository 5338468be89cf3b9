#pragma once
// Counter-based random numbers. Every random value of a frame is a hash of where it is used:
// the instance's seed, a stream naming the consumer (grain, a weave curve, a damage slot, the
// gate), the frame and an index. Nothing advances from one frame to the next, so a frame comes
// out the same whatever was rendered before it, on whichever thread or machine: hosts render
// out of order and in parallel, re-render single frames after an edit and split a range
// across processes, and every one of them must see one film.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/Fnv1a.h"

namespace tessaran {

// splitmix64's finaliser: a bijection of 64-bit words in which every output bit depends on
// every input bit, so neighbouring counters give unrelated words.
constexpr std::uint64_t random_mix(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Folds one more coordinate into a key. The golden-ratio increment keeps a zero coordinate
// from leaving the key unchanged.
constexpr std::uint64_t random_combine(std::uint64_t key, std::uint64_t value) noexcept {
  return random_mix(key ^ random_mix(value + 0x9e3779b97f4a7c15ull));
}

template <class... Parts>
constexpr std::uint64_t random_key(std::uint64_t first, Parts... rest) noexcept {
  std::uint64_t key = random_mix(first + 0x9e3779b97f4a7c15ull);
  ((key = random_combine(key, static_cast<std::uint64_t>(rest))), ...);
  return key;
}

// A consumer's stream: the 64-bit FNV-1a of its name, so streams never depend on an order of
// registration.
constexpr std::uint64_t random_stream(std::string_view name) noexcept { return fnv1a_64(name); }

// The top 24 bits as a fraction: [0, 1) in exact steps of 2^-24.
constexpr float random_unit(std::uint64_t bits) noexcept {
  return static_cast<float>(bits >> 40) * 0x1p-24f;
}

constexpr float random_uniform(std::uint64_t bits, float lo, float hi) noexcept {
  return random_unit(bits) * (hi - lo) + lo;
}

// Uniform integer in [lo, hi] (inclusive) by a 64 x 64 -> 128-bit multiply: no modulo bias
// worth the name for the small ranges used here.
constexpr std::int64_t random_int(std::uint64_t bits, std::int64_t lo, std::int64_t hi) noexcept {
  if (hi <= lo) return lo;
  const auto range = static_cast<unsigned __int128>(static_cast<std::uint64_t>(hi - lo) + 1u);
  return lo + static_cast<std::int64_t>((static_cast<unsigned __int128>(bits) * range) >> 64);
}

// The frame a time names, as a whole number of 1/4096 frames: retimed clips, fields and
// motion-blur samples fall between frames and get keys of their own, while the same time
// always gives the same key. Times that are not numbers or lie beyond any timeline give 0.
inline std::int64_t frame_key(double time) noexcept {
  const double ticks = std::round(time * 4096.0);
  if (!(std::fabs(ticks) < 0x1p62)) return 0;
  return static_cast<std::int64_t>(ticks);
}

// Draws in a fixed order from one key, for a consumer that needs several values at one place
// (a damage patch's position, scale, warp ...). Made fresh for every place, never shared.
class RandomDraws {
 public:
  explicit RandomDraws(std::uint64_t key) noexcept : key_(key) {}
  std::uint64_t bits() noexcept { return random_combine(key_, counter_++); }
  float uniform(float lo, float hi) noexcept { return random_uniform(bits(), lo, hi); }
  std::int64_t integer(std::int64_t lo, std::int64_t hi) noexcept { return random_int(bits(), lo, hi); }
  // Normal by Box-Muller; the first unit is kept away from 0 so the logarithm stays finite.
  float normal(float mean, float deviation) noexcept {
    const double u = (static_cast<double>(bits() >> 11) + 0.5) * 0x1p-53;
    const double v = static_cast<double>(bits() >> 11) * 0x1p-53;
    const double z = std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    return mean + deviation * static_cast<float>(z);
  }

 private:
  std::uint64_t key_;
  std::uint64_t counter_ = 0;
};

}  // namespace tessaran
