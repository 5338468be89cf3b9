// Running-sum box blurs of one-channel float buffers: the mean of the 2r + 1 elements around
// each one, the first and last element of a line extended beyond its ends. One work item per
// line (global id 0 is the row of the horizontal pass and the column of the vertical one), so
// each element costs one addition and one subtraction whatever the radius.
#include "gpu/kernels/common.cl"

TSRN_INLINE void box_blur_line(__global const float* source, __global float* target, int n, size_t first,
                               size_t stride, int r) {
  if (n <= 0) return;
  r = max(r, 0);
  const float scale = 1.0f / (float)(2 * r + 1);
  const float head = source[first], tail = source[first + (size_t)(n - 1) * stride];
  float sum = head * (float)(r + 1);
  for (int i = 1; i <= r; ++i) sum += i < n ? source[first + (size_t)i * stride] : tail;
  for (int i = 0; i < n; ++i) {
    target[first + (size_t)i * stride] = sum * scale;
    const int add = i + r + 1, drop = i - r;
    sum += (add < n ? source[first + (size_t)add * stride] : tail) - (drop > 0 ? source[first + (size_t)drop * stride] : head);
  }
}

__kernel void box_blur_horizontal_kernel(__global const float* source, __global float* target, int w, int h, int r) {
  const int y = get_global_id(0);
  if (y >= h) return;
  box_blur_line(source, target, w, (size_t)y * (size_t)w, 1, r);
}

__kernel void box_blur_vertical_kernel(__global const float* source, __global float* target, int w, int h, int r) {
  const int x = get_global_id(0);
  if (x >= w) return;
  box_blur_line(source, target, h, (size_t)x, (size_t)w, r);
}
