#pragma once
// Host-side weight lists of the blurs: the Gaussian and B-spline generators shared by the fast
// blur, the Gaussian blur and the optical resolution, and the merged linear-sampling taps of
// the fast blur.
#include <vector>

namespace tessaran {

// n weights exp(-0.5 ((i - n/2) / sigma)^2), normalised to sum 1.
std::vector<float> make_gaussian_weights(int n, float sigma);

// The compact B-spline-shaped curve of spread s (2c + 1 weights, normalised); s = 0 gives [1].
std::vector<float> make_bspline_weights(float s);

// Merged taps of the fast blur: each weight is applied at +offset and -offset and read
// bilinearly, so one entry covers two neighbouring weights of the full list.
struct FastBlurTaps {
  std::vector<float> weights;
  std::vector<float> offsets;
  int samples = 0;
  float scale = 1.0f;  // working-resolution divisor, a power of two
};

inline constexpr int kFastBlurMaxRadius = 17;

// Full symmetric tap list of a working radius; kind 0 Gaussian, 1 B-spline.
std::vector<float> make_fast_blur_list(float working_radius, int kind);

// The radius as the user gives it: halved (and the scale doubled) until the working radius
// r / sqrt(2) is at most 17, then the list merged into linear-sampling taps.
FastBlurTaps make_fast_blur_taps(float radius, int kind);

// Merges a symmetric odd list into linear-sampling taps (scale left at 1).
FastBlurTaps merge_linear_taps(const std::vector<float>& list);

// Gaussian weights of one channel of the Gaussian blur; returns the channel's scale (1 / c when
// the radius was halved c times above 17) and leaves the list empty for radius 0.
float gaussian_blur_weights(float radius, float accuracy, std::vector<float>& list);

}  // namespace tessaran
