// One-channel separable convolution on float buffers, one pass per axis. A weight list of
// odd length 2 * half + 1 is applied over the whole range -half .. +half around each texel.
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

__kernel void kernel_convolve_horizontal(__global const float* scl, __global float* tcl, int w, int h,
                                         __global const float* weights, int size, int address,
                                         int channel_index) {
  int x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  size_t row = (size_t)y * (size_t)w;
  if (size == 0) {
    tcl[row + x] = scl[row + x];
    return;
  }
  int reach = size / 2;
  float sum = 0.0f;
  for (int i = 0; i < size; ++i) {
    float f = 1.0f;
    int p = unary_edge(x + i - reach, w, address, &f);
    sum += scl[row + p] * weights[i] * f;
  }
  tcl[row + x] = sum;
}

__kernel void kernel_convolve_vertical(__global const float* scl, __global float* tcl, int w, int h,
                                       __global const float* weights, int size, int address,
                                       int channel_index) {
  int x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  size_t index = (size_t)y * (size_t)w + x;
  if (size == 0) {
    tcl[index] = scl[index];
    return;
  }
  int reach = size / 2;
  float sum = 0.0f;
  for (int i = 0; i < size; ++i) {
    float f = 1.0f;
    int p = unary_edge(y + i - reach, h, address, &f);
    sum += scl[(size_t)p * (size_t)w + x] * weights[i] * f;
  }
  tcl[index] = sum;
}
