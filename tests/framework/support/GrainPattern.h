#pragma once
// What a viewer sees of grain over many frames rather than in one: whether part of it stays put
// from frame to frame or from seed to seed (correlation of consecutive frames, lines in the
// frames' mean periodogram, the mean of many frames), and the statistics of one grained plane
// that another draw of the same noise keeps (deviation, neighbour correlation, kurtosis).
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace tessaran::test {

// One channel of a frame, width x height, row by row.
struct GrainPlane {
  std::uint64_t width = 0, height = 0;
  std::vector<double> values;
};

// The grain of a plane: its values less their mean.
GrainPlane grain_of(GrainPlane plane);

double plane_correlation(const GrainPlane& a, const GrainPlane& b);

// Frames of one grain added one by one (a 2160p frame is 66 MB as doubles: none is kept but the
// last).
class GrainSeries {
 public:
  // The mean periodogram is gathered over the first spectrum_frames frames.
  explicit GrainSeries(std::size_t spectrum_frames = 0) : spectrum_frames_(spectrum_frames) {}

  void add(const GrainPlane& frame);

  std::size_t size() const { return count_; }
  // Mean correlation of each frame's grain with the next one's (over all frames).
  double consecutive_correlation() const;
  // The strongest line of the first frames' mean periodogram: the largest ratio of a frequency's
  // power to its local level, the exponential of the mean log power over the 15 x 15
  // frequencies around it (the zero frequency left out of both).
  double strongest_line() const;
  // The mean of the frames' grain, texel by texel.
  GrainPlane mean() const;

 private:
  std::size_t spectrum_frames_;
  std::size_t count_ = 0;
  double correlation_sum_ = 0.0;
  GrainPlane last_;
  std::vector<double> sum_;
  cv::Mat power_;
};

struct GrainMoments {
  double sd = 0, lag1 = 0, kurtosis = 0;
};
// Deviation, correlation of each value with its right-hand and lower neighbours (averaged) and
// kurtosis (3 for a normal distribution) of a plane's grain.
GrainMoments grain_moments(const GrainPlane& plane);

}  // namespace tessaran::test
