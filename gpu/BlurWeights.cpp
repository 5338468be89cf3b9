#include "gpu/BlurWeights.h"

#include <algorithm>
#include <cmath>

namespace tessaran {

std::vector<float> make_gaussian_weights(int n, float sigma) {
  std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
  if (w.empty()) return w;
  const int half = static_cast<int>(std::floor(n * 0.5f));
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = (static_cast<float>(i - half)) / sigma;
    w[i] = std::exp(-0.5f * d * d);
    sum += w[i];
  }
  for (auto& v : w) v /= sum;
  return w;
}

std::vector<float> make_bspline_weights(float s) {
  // The curve is symmetric, so a negative spread is its magnitude; a non-finite one is none.
  s = std::isfinite(s) ? std::fabs(s) : 0.0f;
  if (s == 0.0f) return {1.0f};
  const int a0 = static_cast<int>(std::ceil(1.5f * s));
  const int a = static_cast<int>(std::ceil(std::max(a0, 4) * 0.5f));
  const int c = a + ((a % 2 == 0) ? 5 : 4);
  std::vector<float> w;
  w.reserve(2 * c + 1);
  float sum = 0.0f;
  for (int d = -c; d <= c; ++d) {
    const float e = static_cast<float>(d) / s;
    float v = 0.0f;
    if (e <= -1.5f || e >= 1.5f) {
      v = 0.0f;
    } else if (e < -0.5f) {
      v = (e + 1.5f) * (e + 1.5f) * 0.5f;
    } else if (e <= 0.5f) {
      // 4/3 at the centre rather than the textbook 3/4: a sharper peak after normalisation.
      v = 1.3333334f - e * e;
    } else {
      v = (e - 1.5f) * (e - 1.5f) * 0.5f;
    }
    w.push_back(v);
    sum += v;
  }
  for (auto& v : w) v /= sum;
  return w;
}

std::vector<float> make_fast_blur_list(float r, int kind) {
  if (!(r > 0.0f)) r = 0.0f;  // negative or NaN radii blur nothing
  if (r == 0.0f) return {0.0f, 1.0f, 0.0f};
  const int n = 4 * static_cast<int>(std::ceil(r)) - 1;
  if (kind == 1) {
    if (n > 8) return make_bspline_weights(static_cast<float>(n));
    // Small B-spline radii: a Gaussian three times as wide is closer to the spline's shape
    // than a three- or seven-tap spline.
    const float r3 = 3.0f * r;
    return make_gaussian_weights(4 * static_cast<int>(std::ceil(r3)) - 1, 2.0f * r3 / 3.0f);
  }
  return make_gaussian_weights(n, 2.0f * r / 3.0f);
}

FastBlurTaps merge_linear_taps(const std::vector<float>& list) {
  FastBlurTaps taps;
  if (list.empty()) return taps;
  const int n = static_cast<int>(list.size());
  const int h = n / 2;
  std::vector<float> half(static_cast<size_t>(h + 1));
  half[0] = list[h] * 0.5f;  // the kernel reads the centre twice, at +0 and -0
  for (int k = 1; k <= h; ++k) half[k] = list[h - k];
  taps.samples = (h + 1) / 2;
  for (int j = 0; j < taps.samples; ++j) {
    const float w = half[2 * j] + half[2 * j + 1];
    taps.weights.push_back(w);
    taps.offsets.push_back(w == 0.0f ? 2.0f * j : 2.0f * j + half[2 * j + 1] / w);
  }
  return taps;
}

FastBlurTaps make_fast_blur_taps(float radius, int kind) {
  if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 0.0f;
  float r = radius / std::sqrt(2.0f);
  float scale = 1.0f;
  while (r > kFastBlurMaxRadius) {
    r *= 0.5f;
    scale *= 2.0f;
  }
  FastBlurTaps taps = merge_linear_taps(make_fast_blur_list(r, kind));
  taps.scale = scale;
  return taps;
}

float gaussian_blur_weights(float radius, float accuracy, std::vector<float>& list) {
  list.clear();
  float r = std::isfinite(radius) ? std::fabs(radius) : 0.0f;
  if (r == 0.0f) return 1.0f;
  // The tail left out must be a proper fraction, else the tap count runs away.
  accuracy = std::clamp(std::isfinite(accuracy) ? accuracy : 0.001f, 1e-12f, 0.5f);
  float c = 1.0f;
  while (r > kFastBlurMaxRadius) {
    r *= 0.5f;
    c *= 2.0f;
  }
  const float sigma = r * 0.5f;
  const int p = static_cast<int>(std::ceil(std::sqrt(-2.0f * std::log(accuracy)) * sigma)) + 1;
  const int q = 4 * static_cast<int>(std::ceil(sigma + 1.0f)) - 1;
  int count = std::max(p, q) | 1;
  if (count < 4) count = 3;
  list = make_gaussian_weights(count, sigma);
  return 1.0f / c;
}

}  // namespace tessaran
