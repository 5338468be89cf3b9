/*
 * Computes grain statistics for test planes. grain_of removes a plane's mean. GrainSeries::add
 * feeds each frame's grain into three things: a running sum for mean(), a correlation with the
 * previous frame for consecutive_correlation(), and, for the first spectrum_frames frames only, a
 * summed power spectrum for strongest_line(). Between calls the series keeps only the last frame's
 * grain, so frames must be added before any query. grain_moments works on a single plane.
 */
#include "framework/support/GrainPattern.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace tessaran::test {

namespace {

cv::Mat as_mat(const GrainPlane& plane) {
  cv::Mat m(static_cast<int>(plane.height), static_cast<int>(plane.width), CV_64F);
  // The fresh matrix is continuous, so the values fill it row by row; values must hold width x
  // height entries.
  std::copy(plane.values.begin(), plane.values.end(), m.ptr<double>());
  return m;
}

}  // namespace

double plane_correlation(const GrainPlane& a, const GrainPlane& b) {
  double ab = 0, aa = 0, bb = 0, ma = 0, mb = 0;
  const double n = static_cast<double>(a.values.size());
  // b is read at a's indices, so it must be at least as long as a.
  for (std::size_t i = 0; i < a.values.size(); ++i) ma += a.values[i], mb += b.values[i];
  ma /= n, mb /= n;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const double x = a.values[i] - ma, y = b.values[i] - mb;
    ab += x * y, aa += x * x, bb += y * y;
  }
  // A constant plane has no spread, so it gives 0 instead of a division by zero.
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

namespace {

// Sums over the (2r+1) x (2r+1) neighbourhood of each element, the plane repeating at its edges
// as frequencies do.
cv::Mat wrapped_box_sum(const cv::Mat& m, int r) {
  cv::Mat padded;
  // Padding by r wrapped rows and columns gives every element its full neighbourhood. The constant
  // border used by boxFilter then never reaches the cropped centre.
  cv::copyMakeBorder(m, padded, r, r, r, r, cv::BORDER_WRAP);
  cv::Mat sum;
  // Unnormalised (false), so each element holds a sum, not a mean.
  cv::boxFilter(padded, sum, -1, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  return sum(cv::Rect(r, r, m.cols, m.rows)).clone();
}

}  // namespace

GrainPlane grain_of(GrainPlane plane) {
  double mean = 0;
  for (double v : plane.values) mean += v;
  mean /= static_cast<double>(plane.values.size());
  for (double& v : plane.values) v -= mean;
  return plane;
}

void GrainSeries::add(const GrainPlane& frame) {
  GrainPlane grain = grain_of(frame);
  // The first frame has no predecessor, so the sum has count_ - 1 terms, which
  // consecutive_correlation divides by.
  if (count_ > 0) correlation_sum_ += plane_correlation(last_, grain);
  // Sized by the first frame; later frames are assumed to have the same size.
  if (sum_.empty()) sum_.assign(grain.values.size(), 0.0);
  for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] += grain.values[i];
  // With the default spectrum_frames of 0, no spectrum is gathered, and strongest_line throws.
  if (count_ < spectrum_frames_) {
    // In single precision: the lines sought stand out by orders of magnitude.
    cv::Mat values, spectrum;
    as_mat(grain).convertTo(values, CV_32F);
    cv::dft(values, spectrum, cv::DFT_COMPLEX_OUTPUT);
    cv::Mat planes[2];
    cv::split(spectrum, planes);
    cv::Mat p;
    cv::magnitude(planes[0], planes[1], p);
    p.convertTo(p, CV_64F);
    // Squaring the magnitude gives the power |F|^2 of each frequency.
    p = p.mul(p);
    if (power_.empty())
      power_ = p;
    else
      power_ += p;
  }
  last_ = std::move(grain);
  ++count_;
}

double GrainSeries::consecutive_correlation() const {
  if (count_ < 2) throw std::logic_error("consecutive_correlation needs two frames");
  return correlation_sum_ / static_cast<double>(count_ - 1);
}

double GrainSeries::strongest_line() const {
  if (power_.empty()) throw std::logic_error("strongest_line needs frames gathered with their spectrum");
  // Divides by the number of spectra actually summed, which is fewer than spectrum_frames when
  // fewer frames were added.
  cv::Mat power = power_ / static_cast<double>(std::min(count_, spectrum_frames_));
  power += 1e-300;  // a frequency without power must not give log(0)
  cv::Mat log_power;
  cv::log(power, log_power);
  cv::Mat counted = cv::Mat::ones(power.size(), CV_64F);
  // Zeroing both the zero frequency's log power and its count drops it from the neighbourhood sum
  // and its divisor alike. A neighbourhood that holds it therefore averages 224 values instead of
  // 225.
  log_power.at<double>(0, 0) = 0;
  counted.at<double>(0, 0) = 0;
  const cv::Mat local = wrapped_box_sum(log_power, 7) / wrapped_box_sum(counted, 7);
  double strongest = 0;
  for (int y = 0; y < power.rows; ++y)
    for (int x = 0; x < power.cols; ++x) {
      if (x == 0 && y == 0) continue;
      // exp of the mean log is the geometric mean power around the frequency, so a flat spectrum
      // gives ratios near 1.
      strongest = std::max(strongest, power.at<double>(y, x) / std::exp(local.at<double>(y, x)));
    }
  return strongest;
}

GrainPlane GrainSeries::mean() const {
  GrainPlane mean{last_.width, last_.height, sum_};
  // count_ frames went into sum_; the width and height come from the last frame.
  for (double& v : mean.values) v /= static_cast<double>(count_);
  return mean;
}

GrainMoments grain_moments(const GrainPlane& plane) {
  const GrainPlane g = grain_of(plane);
  double m2 = 0, m4 = 0, across = 0, down = 0;
  const std::uint64_t w = g.width, h = g.height;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      const double v = g.values[y * w + x];
      m2 += v * v;
      m4 += v * v * v * v;
      // Products stop at the plane's edges without wrapping, so a w x h plane has (w - 1) x h
      // horizontal pairs and w x (h - 1) vertical ones. A 2 x 2 plane has 2 of each.
      if (x + 1 < w) across += v * g.values[y * w + x + 1];
      if (y + 1 < h) down += v * g.values[(y + 1) * w + x];
    }
  const double n = static_cast<double>(w * h);
  GrainMoments m;
  const double var = m2 / n;
  m.sd = std::sqrt(var);
  // For a constant plane, var is 0, so kurtosis and lag1 stay 0.
  m.kurtosis = var > 0 ? (m4 / n) / (var * var) : 0.0;
  if (var > 0) {
    const double lag_across = across / static_cast<double>((w - 1) * h) / var;
    const double lag_down = down / static_cast<double>(w * (h - 1)) / var;
    m.lag1 = 0.5 * (lag_across + lag_down);
  }
  return m;
}

}  // namespace tessaran::test
