// The taps of the separable convolution that other kernels share: how a tap folds at the edges,
// and the column sum of a row pass's float planes (unary_kernels.cl), which the film grain's
// resampler also takes as it reads the softened frame.
#include "gpu/kernels/common.cl"

// Folds a tap index into [0, n). f becomes 0 for a tap that border mode drops.
TSRN_INLINE int unary_edge(int p, int n, int address, float* f) {
  if (address == TSRN_ADDRESS_BORDER) {
    *f = (p < 0 || p >= n) ? 0.0f : 1.0f;
  } else if (address == TSRN_ADDRESS_WRAP) {
    // Mirrors about texel 0 without repeating it and about texel n - 1 repeating it.
    p = p < 0 ? -p : p;
    p = p >= n ? n - 1 - (p - n) : p;
  }
  return clamp(p, 0, n - 1);
}

// One channel down the columns for sixteen texels of row y: the taps in list order, each a
// row of the plane folded by the edge mode.
TSRN_INLINE float16 unary_column_sum(__global const float* plane, int stride, int x0, int y, int height,
                                     __global const float* weights, int count, int address) {
  const int half_count = count / 2;
  float16 sum = (float16)(0.0f);
  for (int i = 0; i < count; ++i) {
    float f = 1.0f;
    const int p = unary_edge(y - half_count + i, height, address, &f);
    const float16 v = f == 0.0f ? (float16)(0.0f) : vload16(0, plane + (size_t)p * (size_t)stride + x0);
    sum += v * weights[i];
  }
  return sum;
}
