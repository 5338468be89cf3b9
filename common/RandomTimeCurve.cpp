#include "common/RandomTimeCurve.h"

#include <algorithm>
#include <cmath>

namespace tessaran {

namespace {

// Periods and segment counts come from preset files, so any int can arrive here. Below 1
// the walk would read outside its table; far above these limits the table (segments + 1
// periods long) would not fit in memory. No film effect needs a cycle anywhere near them.
constexpr std::int32_t kMaxPeriod = 1 << 16;
constexpr std::int64_t kMaxTableSize = std::int64_t{1} << 22;

struct SharedGenerator {
  std::mutex mutex;
  std::mt19937 engine;
};

// Curves of different effect instances are stepped by different host threads at once; the
// engine is only ever touched under its own mutex.
SharedGenerator& shared_generator() {
  static SharedGenerator generator;
  return generator;
}

const bool g_generator_seeded = (seed_time_curve_generator(), true);

// One 32-bit output per draw, its top 24 bits as the unit fraction: [a, b) in exact steps of
// (b - a) / 2^24, the same for any standard library.
float draw(std::mt19937& engine, float a, float b) {
  const float unit = static_cast<float>(engine() >> 8) * 0x1p-24f;
  return unit * (b - a) + a;
}

}  // namespace

void seed_time_curve_generator() {
  std::random_device device;
  const auto seed = device();
  SharedGenerator& generator = shared_generator();
  std::lock_guard lock(generator.mutex);
  generator.engine.seed(seed);
}

void RandomTimeCurveProtocol::update(float min, float max) { update(min, max, 1, 24); }

void RandomTimeCurveProtocol::update(float min, float max, std::int32_t period, std::int32_t segments) {
  update(min, max, period, segments, false);
}

template <typename Distribution>
RandomTimeCurveImpl<Distribution>::RandomTimeCurveImpl(float min, float max, float initial, std::int32_t period,
                                                       std::int32_t segments, bool random_step)
    // A range given upside down is taken as the range between the two bounds: the
    // distribution requires min <= max.
    : distribution_(std::min(min, max), std::max(min, max)),
      initial_(initial),
      period_(std::max(period, 1)),
      segments_(segments),
      random_step_(random_step) {}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::get_min() const {
  std::lock_guard lock(mutex_);
  return distribution_.a();
}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::get_max() const {
  std::lock_guard lock(mutex_);
  return distribution_.b();
}

template <typename Distribution>
void RandomTimeCurveImpl<Distribution>::update(float min, float max, std::int32_t period, std::int32_t segments,
                                               bool random_step) {
  std::lock_guard lock(mutex_);
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  bool range_changed = false;
  if (lo != distribution_.a() || hi != distribution_.b() || random_step != random_step_) {
    distribution_ = Distribution(lo, hi);
    range_changed = true;
  }
  random_step_ = random_step;
  // Stored as given (only clamped where the table is walked), so that the same out-of-range
  // value on the next update does not count as a change and restart the cycle every time.
  const std::int32_t previous_period = period_;
  period_ = period;
  if (segments != segments_) {
    segments_ = segments;
    table_.clear();
  } else if (period != previous_period || range_changed) {
    table_.clear();
  }
}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::next() {
  std::lock_guard lock(mutex_);
  const std::int32_t P = std::clamp(period_, 1, kMaxPeriod);
  const std::int32_t S =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(segments_, 1, kMaxTableSize / P - 1));
  const std::int32_t L = S * P;

  SharedGenerator& generator = shared_generator();
  if (count_ >= L || count_ == 0 || table_.empty()) {
    const std::int32_t N = L + P;
    table_.assign(static_cast<std::size_t>(N), 0.0f);
    const std::int32_t d = random_step_ ? 1 : P;
    std::lock_guard draw_lock(generator.mutex);
    for (std::int32_t i = 0; i < N; i += d) {
      table_[static_cast<std::size_t>(i)] =
          (i == 0 || i == N - 1) ? initial_ : draw(generator.engine, distribution_.a(), distribution_.b());
    }
    count_ = 0;
    position_ = 0;
  }

  float e = 1.0f;
  float f = 1.0f;
  if (random_step_) {
    std::lock_guard draw_lock(generator.mutex);
    e = draw(generator.engine, 0.0f, 1.0f);
    f = draw(generator.engine, 0.0f, 1.0f);
  }
  // e < 1, but P x e rounds up to P for very large P; the jump must stay below a period.
  const std::int32_t step = std::min(static_cast<std::int32_t>(static_cast<float>(P) * e), random_step_ ? P - 1 : P);

  if (count_ != 0 && count_ % P == 0) position_ += step;
  const float a = table_[static_cast<std::size_t>(position_)];
  const float b = table_[static_cast<std::size_t>(position_ + step)];

  if (step != 0) {
    f *= static_cast<float>(count_ - position_) / static_cast<float>(step);
  } else {
    f *= static_cast<float>(count_ - position_) / static_cast<float>(P);
  }
  // With random steps the position falls behind the count, and the raw weight would carry
  // the value past the next key and out of [min, max]: interpolate, never extrapolate.
  f = std::clamp(f, 0.0f, 1.0f);

  ++count_;
  return a + (b - a) * f;
}

template class RandomTimeCurveImpl<std::uniform_real_distribution<float>>;

RandomTimeCurve::RandomTimeCurve(float min, float max, float initial, std::int32_t period, std::int32_t segments,
                                 bool random_step)
    : impl_(std::make_shared<RandomTimeCurveImpl<std::uniform_real_distribution<float>>>(min, max, initial, period,
                                                                                          segments, random_step)) {}

RandomTimeCurve::~RandomTimeCurve() = default;

float RandomTimeCurve::get_min() const { return impl_->get_min(); }
float RandomTimeCurve::get_max() const { return impl_->get_max(); }

void RandomTimeCurve::update(float min, float max, std::int32_t period, std::int32_t segments, bool random_step) {
  impl_->update(min, max, period, segments, random_step);
}

float RandomTimeCurve::next() { return impl_->next(); }

}  // namespace tessaran
