// One-channel separable convolution on float buffers, one pass per axis. A weight list of
// odd length 2 * half + 1 is applied over the whole range -half .. +half around each texel.
#include "gpu/kernels/unary.cl"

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

// ---- the whole convolution on the image, for channels at full size ---------------------------
//
// The split, both passes and the join fused into two strip passes over textures: the row pass
// reads the source, applies the split's tone curve and convolves each wanted channel along the
// rows into a float texture; the column pass convolves down the columns, applies the join's
// curve and writes the wanted channels into the destination, whose other channels keep what it
// held (read and written in place, texel by texel). The taps, their order, the edge modes and
// the curves are those of the buffer passes and of the split and join; only the texels are
// read once per strip instead of once per channel and tap. A work item computes UNARY_STRIP
// texels along its pass, on float lanes; lists of up to 2 UNARY_MAX_REACH + 1 weights.
#include "gpu/kernels/channel_utils.cl"

#define UNARY_STRIP 16
#define UNARY_MAX_REACH 40
#define UNARY_LINE (UNARY_STRIP + 2 * UNARY_MAX_REACH)

TSRN_INLINE float unary_component(float4 c, int i) { return i == 0 ? c.x : i == 1 ? c.y : i == 2 ? c.z : c.w; }

// One channel's sum over its taps for sixteen neighbouring texels: the line holds the texels
// from `reach` (the widest list's half) before the strip; this list's half is count / 2.
TSRN_INLINE float16 unary_strip_sum(const float* line, int reach, __global const float* weights, int count) {
  const float* first = line + reach - count / 2;
  float16 sum = (float16)(0.0f);
  for (int i = 0; i < count; ++i) sum += vload16(0, first + i) * weights[i];
  return sum;
}

// The row pass of one strip: lane j of o0..o3 is texel x0 + j of row y, zero in a channel
// without a list.
TSRN_INLINE __attribute__((always_inline)) void unary_row_strip(__read_only image2d_t source, int x0, int y,
                                                                int width, __global const float* w0,
                                                                __global const float* w1, __global const float* w2,
                                                                __global const float* w3, int4 counts, int address,
                                                                float4 slope, float4 offset, uint4 curve,
                                                                int direction, int trtype, float16* o0, float16* o1,
                                                                float16* o2, float16* o3, float16* raw) {
  const int reach = max(max(counts.x, counts.y), max(counts.z, counts.w)) / 2;
  float l0[UNARY_LINE], l1[UNARY_LINE], l2[UNARY_LINE], l3[UNARY_LINE];
  const int count = UNARY_STRIP + 2 * reach;
  for (int k = 0; k < count; ++k) {
    float f = 1.0f;
    const int p = unary_edge(x0 - reach + k, width, address, &f);
    const float4 c = read_imagef(source, nearest_sampler, (int2)(p, y));
    l0[k] = c.x, l1[k] = c.y, l2[k] = c.z, l3[k] = c.w;
  }
  // The strip's own texels as read, before any curve.
  raw[0] = vload16(0, l0 + reach), raw[1] = vload16(0, l1 + reach);
  raw[2] = vload16(0, l2 + reach), raw[3] = vload16(0, l3 + reach);
  // The split's curve, sixteen texels at a time (the line is a whole number of vectors long).
  for (int k = 0; k < count; k += 16) {
    if (curve.x != 0) vstore16(channel_curve(vload16(0, l0 + k), slope.x, offset.x, direction, trtype), 0, l0 + k);
    if (curve.y != 0) vstore16(channel_curve(vload16(0, l1 + k), slope.y, offset.y, direction, trtype), 0, l1 + k);
    if (curve.z != 0) vstore16(channel_curve(vload16(0, l2 + k), slope.z, offset.z, direction, trtype), 0, l2 + k);
    if (curve.w != 0) vstore16(channel_curve(vload16(0, l3 + k), slope.w, offset.w, direction, trtype), 0, l3 + k);
  }
  // A tap the border mode drops adds nothing.
  if (address == TSRN_ADDRESS_BORDER) {
    for (int k = 0; k < count; ++k) {
      const int p = x0 - reach + k;
      if (p < 0 || p >= width) l0[k] = l1[k] = l2[k] = l3[k] = 0.0f;
    }
  }
  *o0 = counts.x > 0 ? unary_strip_sum(l0, reach, w0, counts.x) : (float16)(0.0f);
  *o1 = counts.y > 0 ? unary_strip_sum(l1, reach, w1, counts.y) : (float16)(0.0f);
  *o2 = counts.z > 0 ? unary_strip_sum(l2, reach, w2, counts.z) : (float16)(0.0f);
  *o3 = counts.w > 0 ? unary_strip_sum(l3, reach, w3, counts.w) : (float16)(0.0f);
}

__kernel void kernel_convolve_rows_strips(__read_only image2d_t source, __write_only image2d_t line_image,
                                          __global const float* w0, __global const float* w1,
                                          __global const float* w2, __global const float* w3, int4 counts,
                                          int address, float4 slope, float4 offset, uint4 curve, int direction,
                                          int trtype) {
  const int2 size = (int2)(get_image_width(line_image), get_image_height(line_image));
  const int x0 = (int)get_global_id(0) * UNARY_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float16 s0, s1, s2, s3, raw[4];
  unary_row_strip(source, x0, y, size.x, w0, w1, w2, w3, counts, address, slope, offset, curve, direction, trtype,
                  &s0, &s1, &s2, &s3, raw);
  float o0[UNARY_STRIP], o1[UNARY_STRIP], o2[UNARY_STRIP], o3[UNARY_STRIP];
  vstore16(s0, 0, o0);
  vstore16(s1, 0, o1);
  vstore16(s2, 0, o2);
  vstore16(s3, 0, o3);
  const int n = min(UNARY_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j) write_imagef(line_image, (int2)(x0 + j, y), (float4)(o0[j], o1[j], o2[j], o3[j]));
}

// counts: the column lists' lengths, 0 where a wanted channel has none (it is copied); wanted:
// the channels the row pass convolved, written here; the others keep the destination's.
__kernel void kernel_convolve_columns_strips(__read_only image2d_t line_image, __write_only image2d_t destination,
                                             __read_only image2d_t kept, __global const float* w0,
                                             __global const float* w1, __global const float* w2,
                                             __global const float* w3, int4 counts, int4 wanted, int address,
                                             float4 slope, float4 offset, uint4 curve, int direction, int trtype) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int x = (int)get_global_id(0);
  const int y0 = (int)get_global_id(1) * UNARY_STRIP;
  if (x >= size.x || y0 >= size.y) return;
  const int reach = max(max(counts.x, counts.y), max(counts.z, counts.w)) / 2;
  float l0[UNARY_LINE], l1[UNARY_LINE], l2[UNARY_LINE], l3[UNARY_LINE];
  for (int k = 0; k < UNARY_STRIP + 2 * reach; ++k) {
    float f = 1.0f;
    const int p = unary_edge(y0 - reach + k, size.y, address, &f);
    float4 c = read_imagef(line_image, nearest_sampler, (int2)(x, p));
    c = f == 0.0f ? (float4)(0.0f) : c;
    l0[k] = c.x, l1[k] = c.y, l2[k] = c.z, l3[k] = c.w;
  }
  // A wanted channel without a column list is copied: its own texel, the centre of the line.
  float o0[UNARY_STRIP], o1[UNARY_STRIP], o2[UNARY_STRIP], o3[UNARY_STRIP];
  vstore16(counts.x > 0 ? unary_strip_sum(l0, reach, w0, counts.x) : vload16(0, l0 + reach), 0, o0);
  vstore16(counts.y > 0 ? unary_strip_sum(l1, reach, w1, counts.y) : vload16(0, l1 + reach), 0, o1);
  vstore16(counts.z > 0 ? unary_strip_sum(l2, reach, w2, counts.z) : vload16(0, l2 + reach), 0, o2);
  vstore16(counts.w > 0 ? unary_strip_sum(l3, reach, w3, counts.w) : vload16(0, l3 + reach), 0, o3);
  if (curve.x != 0) vstore16(channel_curve(vload16(0, o0), slope.x, offset.x, direction, trtype), 0, o0);
  if (curve.y != 0) vstore16(channel_curve(vload16(0, o1), slope.y, offset.y, direction, trtype), 0, o1);
  if (curve.z != 0) vstore16(channel_curve(vload16(0, o2), slope.z, offset.z, direction, trtype), 0, o2);
  if (curve.w != 0) vstore16(channel_curve(vload16(0, o3), slope.w, offset.w, direction, trtype), 0, o3);
  const int n = min(UNARY_STRIP, size.y - y0);
  for (int j = 0; j < n; ++j) {
    const int2 at = (int2)(x, y0 + j);
    float4 c = read_imagef(kept, nearest_sampler, at);
    if (wanted.x != 0) c.x = o0[j];
    if (wanted.y != 0) c.y = o1[j];
    if (wanted.z != 0) c.z = o2[j];
    if (wanted.w != 0) c.w = o3[j];
    write_imagef(destination, at, c);
  }
}

// ---- the same two passes with the rows in float planes between them ---------------------------
//
// The row pass writes one plane per channel with a list (rows "stride" texels apart, stride a
// multiple of UNARY_STRIP, planes "stride * height" apart in the order of the channels); the
// column pass reads sixteen columns of a row with one vector load, so each work item computes
// sixteen texels of one row, tap by tap in the order of the strip passes: the same sums.
__kernel void kernel_convolve_rows_planes(__read_only image2d_t source, __global float* planes, int stride,
                                          int width, int height, __global const float* w0, __global const float* w1,
                                          __global const float* w2, __global const float* w3, int4 counts,
                                          int address, float4 slope, float4 offset, uint4 curve, int direction,
                                          int trtype, int keep) {
  const int x0 = (int)get_global_id(0) * UNARY_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= width || y >= height) return;
  float16 s0, s1, s2, s3, raw[4];
  unary_row_strip(source, x0, y, width, w0, w1, w2, w3, counts, address, slope, offset, curve, direction, trtype,
                  &s0, &s1, &s2, &s3, raw);
  // The lanes past the width land in the row's padding. With keep set, a channel without a
  // list keeps its texels as read in its plane, for a column pass writing the source itself.
  const size_t plane = (size_t)stride * (size_t)height, at = (size_t)y * (size_t)stride + (size_t)x0;
  if (counts.x > 0 || keep) vstore16(counts.x > 0 ? s0 : raw[0], 0, planes + at);
  if (counts.y > 0 || keep) vstore16(counts.y > 0 ? s1 : raw[1], 0, planes + plane + at);
  if (counts.z > 0 || keep) vstore16(counts.z > 0 ? s2 : raw[2], 0, planes + 2 * plane + at);
  if (counts.w > 0 || keep) vstore16(counts.w > 0 ? s3 : raw[3], 0, planes + 3 * plane + at);
}

// counts, wanted and kept as for kernel_convolve_columns_strips; a plane is read only for a
// wanted channel, or with keep set for every channel: then the row pass left the texels of the
// others in their planes (the destination is the source), and kept is not read.
__kernel void kernel_convolve_columns_planes(__global const float* planes, int stride,
                                             __write_only image2d_t destination, __read_only image2d_t kept,
                                             __global const float* w0, __global const float* w1,
                                             __global const float* w2, __global const float* w3, int4 counts,
                                             int4 wanted, int address, float4 slope, float4 offset, uint4 curve,
                                             int direction, int trtype, int keep) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int x0 = (int)get_global_id(0) * UNARY_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const size_t plane = (size_t)stride * (size_t)size.y, row = (size_t)y * (size_t)stride + (size_t)x0;
  // A wanted channel without a column list is copied: its own texel.
#define UNARY_COLUMN(N, C, W)                                                                                  \
  (wanted.C == 0 ? (keep ? vload16(0, planes + N * plane + row) : (float16)(0.0f))                          \
   : counts.C > 0 ? unary_column_sum(planes + N * plane, stride, x0, y, size.y, W, counts.C, address)      \
                  : vload16(0, planes + N * plane + row))
  float16 s0 = UNARY_COLUMN(0, x, w0), s1 = UNARY_COLUMN(1, y, w1), s2 = UNARY_COLUMN(2, z, w2),
          s3 = UNARY_COLUMN(3, w, w3);
#undef UNARY_COLUMN
  if (curve.x != 0 && wanted.x != 0) s0 = channel_curve(s0, slope.x, offset.x, direction, trtype);
  if (curve.y != 0 && wanted.y != 0) s1 = channel_curve(s1, slope.y, offset.y, direction, trtype);
  if (curve.z != 0 && wanted.z != 0) s2 = channel_curve(s2, slope.z, offset.z, direction, trtype);
  if (curve.w != 0 && wanted.w != 0) s3 = channel_curve(s3, slope.w, offset.w, direction, trtype);
  float o0[UNARY_STRIP], o1[UNARY_STRIP], o2[UNARY_STRIP], o3[UNARY_STRIP];
  vstore16(s0, 0, o0);
  vstore16(s1, 0, o1);
  vstore16(s2, 0, o2);
  vstore16(s3, 0, o3);
  const int n = min(UNARY_STRIP, size.x - x0);
  // With every channel wanted or kept in the planes, kept stands in for nothing and is not read.
  const bool read_kept = !keep && (wanted.x == 0 || wanted.y == 0 || wanted.z == 0 || wanted.w == 0);
  for (int j = 0; j < n; ++j) {
    const int2 at = (int2)(x0 + j, y);
    float4 c = read_kept ? read_imagef(kept, nearest_sampler, at) : (float4)(0.0f);
    if (wanted.x != 0 || keep) c.x = o0[j];
    if (wanted.y != 0 || keep) c.y = o1[j];
    if (wanted.z != 0 || keep) c.z = o2[j];
    if (wanted.w != 0 || keep) c.w = o3[j];
    write_imagef(destination, at, c);
  }
}
