#pragma once
// A value that changes a little at every step, randomly but smoothly, within [min, max]:
// a table of random keys is drawn once per cycle and walked through with linear
// interpolation; after segments x period steps a new cycle starts from the initial value.
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace tessaran {

class RandomTimeCurveProtocol {
 public:
  virtual ~RandomTimeCurveProtocol() = default;

  virtual float get_min() const = 0;
  virtual float get_max() const = 0;
  // Period 1, 24 segments.
  virtual void update(float min, float max);
  // No random step.
  virtual void update(float min, float max, std::int32_t period, std::int32_t segments);
  virtual void update(float min, float max, std::int32_t period, std::int32_t segments, bool random_step) = 0;
  virtual float next() = 0;
};

template <typename Distribution>
class RandomTimeCurveImpl final : public RandomTimeCurveProtocol {
 public:
  RandomTimeCurveImpl(float min, float max, float initial, std::int32_t period, std::int32_t segments,
                      bool random_step);

  float get_min() const override;
  float get_max() const override;
  using RandomTimeCurveProtocol::update;
  void update(float min, float max, std::int32_t period, std::int32_t segments, bool random_step) override;
  float next() override;

 private:
  Distribution distribution_;
  float initial_;
  std::int32_t period_;
  std::int32_t segments_;
  std::int32_t count_ = 0;
  std::int32_t position_ = 0;
  std::vector<float> table_;
  bool random_step_;
  mutable std::mutex mutex_;
};

extern template class RandomTimeCurveImpl<std::uniform_real_distribution<float>>;

class RandomTimeCurve : public RandomTimeCurveProtocol {
 public:
  RandomTimeCurve(float min, float max, float initial, std::int32_t period, std::int32_t segments,
                  bool random_step);
  ~RandomTimeCurve() override;

  float get_min() const override;
  float get_max() const override;
  using RandomTimeCurveProtocol::update;
  void update(float min, float max, std::int32_t period, std::int32_t segments, bool random_step) override;
  float next() override;

 private:
  std::shared_ptr<RandomTimeCurveProtocol> impl_;
};

// Seeds the generator shared by every curve with one value of the system random device.
// Runs once at load; calling it again reseeds.
void seed_time_curve_generator();

}  // namespace tessaran
