#pragma once
// Host reference of a 3D colour table read: trilinear between lattice points, lattice point i
// at input i/(size-1), inputs clamped to [0, 1].
#include <algorithm>
#include <array>

namespace tessaran::test {

using Rgb = std::array<double, 3>;

inline Rgb trilinear(const float* data, int size, Rgb in) {
  int i[3];
  double f[3];
  for (int c = 0; c < 3; ++c) {
    const double p = std::clamp(in[c], 0.0, 1.0) * (size - 1);
    i[c] = std::min(static_cast<int>(p), size - 2);
    f[c] = p - i[c];
  }
  Rgb out{0.0, 0.0, 0.0};
  for (int corner = 0; corner < 8; ++corner) {
    const int r = i[0] + (corner & 1), g = i[1] + ((corner >> 1) & 1), b = i[2] + ((corner >> 2) & 1);
    const double w = ((corner & 1) ? f[0] : 1 - f[0]) * ((corner & 2) ? f[1] : 1 - f[1]) *
                     ((corner & 4) ? f[2] : 1 - f[2]);
    const float* e = data + 4 * (r + size * g + size * size * b);
    for (int c = 0; c < 3; ++c) out[c] += w * e[c];
  }
  return out;
}

}  // namespace tessaran::test
