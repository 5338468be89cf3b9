// Reconstruction filters and the sampled_color family: how every kernel reads a source image
// at a destination texel. Coordinates are in source texels, texel i of an axis lying at i.
#include "gpu/kernels/common.cl"

// Every filter reads a tenth of a texel up and to the left of the asked coordinate, so an
// exact texel coordinate never sits on a rounding boundary of floor().
#define TSRN_SAMPLE_SHIFT 0.1f

TSRN_INLINE float4 tsrn_texel(__read_only image2d_t t, int x, int y) {
  return read_imagef(t, nearest_sampler, (int2)(x, y));
}

// Bilinear filtering between texel centres, done by the sampler: with unnormalised coordinates
// the texel i has its centre at i + 0.5, and clamp-to-edge repeats the edge texels as the
// four-read formula does. One sampler read costs about a quarter of four nearest reads.
__constant sampler_t tsrn_bilinear_sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

TSRN_INLINE float4 tex2D_bilinear(__read_only image2d_t t, float x, float y) {
  return read_imagef(t, tsrn_bilinear_sampler, (float2)(x - TSRN_SAMPLE_SHIFT + 0.5f, y - TSRN_SAMPLE_SHIFT + 0.5f));
}

// Uniform cubic B-spline weights; they sum to 1 for every a in [0, 1].
TSRN_INLINE float w0(float a) { return (1.0f / 6.0f) * (a * (a * (-a + 3.0f) - 3.0f) + 1.0f); }
TSRN_INLINE float w1(float a) { return (1.0f / 6.0f) * (a * a * (3.0f * a - 6.0f) + 4.0f); }
TSRN_INLINE float w2(float a) { return (1.0f / 6.0f) * (a * (a * (-3.0f * a + 3.0f) + 3.0f) + 1.0f); }
TSRN_INLINE float w3(float a) { return (1.0f / 6.0f) * (a * a * a); }

TSRN_INLINE float4 cubicFilter(float t, float4 c0, float4 c1, float4 c2, float4 c3) {
  return c0 * w0(t) + c1 * w1(t) + c2 * w2(t) + c3 * w3(t);
}

TSRN_INLINE float cubicFilter1(float t, float c0, float c1, float c2, float c3) {
  return c0 * w0(t) + c1 * w1(t) + c2 * w2(t) + c3 * w3(t);
}

TSRN_INLINE float4 tex2D_bicubic(__read_only image2d_t t, float x, float y) {
  x -= TSRN_SAMPLE_SHIFT;
  y -= TSRN_SAMPLE_SHIFT;
  float px = floor(x), py = floor(y);
  float fx = x - px, fy = y - py;
  int ix = (int)px, iy = (int)py;
  float4 r[4];
  for (int dy = -1; dy <= 2; ++dy) {
    r[dy + 1] = cubicFilter(fx, tsrn_texel(t, ix - 1, iy + dy), tsrn_texel(t, ix, iy + dy),
                            tsrn_texel(t, ix + 1, iy + dy), tsrn_texel(t, ix + 2, iy + dy));
  }
  return cubicFilter(fy, r[0], r[1], r[2], r[3]);
}

// Bicubic over bilinear-filtered samples taken at normalised coordinates, which softens more
// than the plain bicubic.
TSRN_INLINE float4 tex2D_smooth_bicubic(__read_only image2d_t t, float x, float y) {
  x -= TSRN_SAMPLE_SHIFT;
  y -= TSRN_SAMPLE_SHIFT;
  float px = floor(x), py = floor(y);
  float fx = x - px, fy = y - py;
  float2 inv = (float2)(1.0f / (float)max(get_image_width(t) - 1, 1),
                        1.0f / (float)max(get_image_height(t) - 1, 1));
  float4 r[4];
  for (int dy = -1; dy <= 2; ++dy) {
    float v = (py + dy) * inv.y;
    r[dy + 1] = cubicFilter(fx,
        read_imagef(t, linear_normalized_sampler, (float2)((px - 1.0f) * inv.x, v)),
        read_imagef(t, linear_normalized_sampler, (float2)(px * inv.x, v)),
        read_imagef(t, linear_normalized_sampler, (float2)((px + 1.0f) * inv.x, v)),
        read_imagef(t, linear_normalized_sampler, (float2)((px + 2.0f) * inv.x, v)));
  }
  return cubicFilter(fy, r[0], r[1], r[2], r[3]);
}

TSRN_INLINE float4 tex2D_box_average(__read_only image2d_t t, float x, float y) {
  x -= TSRN_SAMPLE_SHIFT;
  y -= TSRN_SAMPLE_SHIFT;
  int px = (int)floor(x), py = (int)floor(y);
  float4 sum = (float4)(0.0f);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) sum += tsrn_texel(t, px + dx, py + dy);
  }
  return (float4)(sum.xyz / 9.0f, 1.0f);
}

// Only the two ends of the whole buffer read 0; an x outside a row reads the next row.
TSRN_INLINE float read_channel(__global const float* channel, int2 size, int2 gid) {
  int index = gid.y * size.x + gid.x;
  return (index < 0 || index >= size.x * size.y) ? 0.0f : channel[index];
}

// Bicubic read of a one-channel buffer. Taps are clamped to the buffer's edges: read_channel
// alone would pull the rows at the top and bottom towards 0 and wrap the right edge into the
// next row, which shows as dark borders and smeared edges on an enlarged channel.
TSRN_INLINE float channel_bicubic(__global const float* channel, int2 size, float x, float y) {
  x -= TSRN_SAMPLE_SHIFT;
  y -= TSRN_SAMPLE_SHIFT;
  float px = floor(x), py = floor(y);
  float fx = x - px, fy = y - py;
  int ix = (int)px, iy = (int)py;
  int2 hi = size - 1;
  float r[4];
  for (int dy = -1; dy <= 2; ++dy) {
    int yy = clamp(iy + dy, 0, hi.y);
    r[dy + 1] = cubicFilter1(fx,
        read_channel(channel, size, (int2)(clamp(ix - 1, 0, hi.x), yy)),
        read_channel(channel, size, (int2)(clamp(ix, 0, hi.x), yy)),
        read_channel(channel, size, (int2)(clamp(ix + 1, 0, hi.x), yy)),
        read_channel(channel, size, (int2)(clamp(ix + 2, 0, hi.x), yy)));
  }
  return cubicFilter1(fy, r[0], r[1], r[2], r[3]);
}

// Source coordinate of destination texel gid when the whole destination spans the whole
// source, first and last texels aligned. A destination one texel wide reads the first texel
// (the plain formula would divide 0 by 0 there).
TSRN_INLINE float2 tsrn_resample_coord(int2 source_size, int2 destination_size, int2 gid) {
  float2 d = convert_float2(max(destination_size - 1, (int2)(1)));
  return convert_float2(gid) / d * convert_float2(source_size - 1);
}

TSRN_INLINE int2 tsrn_image_size(__read_only image2d_t t) {
  return (int2)(get_image_width(t), get_image_height(t));
}

TSRN_INLINE float4 sampled_color(__read_only image2d_t source, int2 destination_size, int2 gid) {
  int2 s = tsrn_image_size(source);
  if (s.x == destination_size.x && s.y == destination_size.y) return tsrn_texel(source, gid.x, gid.y);
  float2 p = tsrn_resample_coord(s, destination_size, gid);
  return tex2D_bilinear(source, p.x, p.y);
}

TSRN_INLINE float4 bicubic_sampled_color(__read_only image2d_t source, int2 destination_size, int2 gid) {
  int2 s = tsrn_image_size(source);
  if (s.x == destination_size.x && s.y == destination_size.y) return tsrn_texel(source, gid.x, gid.y);
  float2 p = tsrn_resample_coord(s, destination_size, gid);
  return tex2D_bicubic(source, p.x, p.y);
}

TSRN_INLINE float4 smooth_bicubic_sampled_color(__read_only image2d_t source, int2 destination_size, int2 gid) {
  int2 s = tsrn_image_size(source);
  if (s.x == destination_size.x && s.y == destination_size.y) return tsrn_texel(source, gid.x, gid.y);
  float2 p = tsrn_resample_coord(s, destination_size, gid);
  return tex2D_smooth_bicubic(source, p.x, p.y);
}

TSRN_INLINE float4 box_average_sampled_color(__read_only image2d_t source, int2 destination_size, int2 gid) {
  int2 s = tsrn_image_size(source);
  if (s.x == destination_size.x && s.y == destination_size.y) return tsrn_texel(source, gid.x, gid.y);
  float2 p = tsrn_resample_coord(s, destination_size, gid);
  return tex2D_box_average(source, p.x, p.y);
}

// sampled_color for TSRN_STRIP texels of a row at once: texels x0 .. x0 + TSRN_STRIP - 1 of row y
// of a destination of size destination_size (texels past the destination's width repeat its
// last one). Equal sizes read each texel; other sizes interpolate by hand what the bilinear
// read returns (the sampler's formula at the same coordinates: the tenth-texel shift, clamped
// edges), from the two source rows under the strip read once, so a strip of an enlarged image
// costs a run of texels instead of four per texel. Runs longer than TSRN_STRIP_RUN (a strip
// reduced more than about three times) read texel by texel.
#define TSRN_STRIP 16
#define TSRN_STRIP_RUN 48

TSRN_INLINE void sampled_color_strip(__read_only image2d_t source, int2 destination_size, int x0, int y,
                                     float4* out) {
  const int2 s = tsrn_image_size(source);
  if (s.x == destination_size.x && s.y == destination_size.y) {
    for (int j = 0; j < TSRN_STRIP; ++j) out[j] = tsrn_texel(source, min(x0 + j, s.x - 1), y);
    return;
  }
  const float2 d = convert_float2(max(destination_size - 1, (int2)(1)));
  const float2 scale = convert_float2(s - 1);
  const float last_x = (float)min(x0 + TSRN_STRIP - 1, destination_size.x - 1);
  const int c0 = clamp((int)floor((float)x0 / d.x * scale.x - TSRN_SAMPLE_SHIFT), 0, s.x - 1);
  const int c1 = clamp((int)floor(last_x / d.x * scale.x - TSRN_SAMPLE_SHIFT) + 1, 0, s.x - 1);
  if (c1 - c0 + 1 > TSRN_STRIP_RUN) {
    for (int j = 0; j < TSRN_STRIP; ++j)
      out[j] = sampled_color(source, destination_size, (int2)(min(x0 + j, destination_size.x - 1), y));
    return;
  }
  const float py = (float)y / d.y * scale.y - TSRN_SAMPLE_SHIFT;
  const float fy = floor(py);
  const float b = py - fy;
  const int r0 = clamp((int)fy, 0, s.y - 1), r1 = clamp((int)fy + 1, 0, s.y - 1);
  // The two rows under the strip, one array per channel; the weights of the sixteen texels on
  // float lanes.
  float t0[TSRN_STRIP_RUN], t1[TSRN_STRIP_RUN], t2[TSRN_STRIP_RUN], t3[TSRN_STRIP_RUN];
  float b0[TSRN_STRIP_RUN], b1[TSRN_STRIP_RUN], b2[TSRN_STRIP_RUN], b3[TSRN_STRIP_RUN];
  for (int k = 0; k <= c1 - c0; ++k) {
    const float4 top = tsrn_texel(source, c0 + k, r0), bottom = tsrn_texel(source, c0 + k, r1);
    t0[k] = top.x, t1[k] = top.y, t2[k] = top.z, t3[k] = top.w;
    b0[k] = bottom.x, b1[k] = bottom.y, b2[k] = bottom.z, b3[k] = bottom.w;
  }
  const float16 lane = tsrn_lanes16();
  const float16 px = fmin((float)x0 + lane, (float)(destination_size.x - 1)) / d.x * scale.x - TSRN_SAMPLE_SHIFT;
  const float16 fx = floor(px);
  const float16 a = px - fx;
  int k0[TSRN_STRIP], k1[TSRN_STRIP];
  vstore16(clamp(convert_int16(fx), 0, s.x - 1) - c0, 0, k0);
  vstore16(clamp(convert_int16(fx) + 1, 0, s.x - 1) - c0, 0, k1);
  float g[8][TSRN_STRIP];
  for (int j = 0; j < TSRN_STRIP; ++j) {
    g[0][j] = t0[k0[j]], g[1][j] = t0[k1[j]], g[2][j] = b0[k0[j]], g[3][j] = b0[k1[j]];
    g[4][j] = t1[k0[j]], g[5][j] = t1[k1[j]], g[6][j] = b1[k0[j]], g[7][j] = b1[k1[j]];
  }
  const float16 w00 = (1.0f - a) * (1.0f - b), w10 = a * (1.0f - b), w01 = (1.0f - a) * b, w11 = a * b;
  float o0[TSRN_STRIP], o1[TSRN_STRIP], o2[TSRN_STRIP], o3[TSRN_STRIP];
  vstore16(w00 * vload16(0, g[0]) + w10 * vload16(0, g[1]) + w01 * vload16(0, g[2]) + w11 * vload16(0, g[3]), 0, o0);
  vstore16(w00 * vload16(0, g[4]) + w10 * vload16(0, g[5]) + w01 * vload16(0, g[6]) + w11 * vload16(0, g[7]), 0, o1);
  for (int j = 0; j < TSRN_STRIP; ++j) {
    g[0][j] = t2[k0[j]], g[1][j] = t2[k1[j]], g[2][j] = b2[k0[j]], g[3][j] = b2[k1[j]];
    g[4][j] = t3[k0[j]], g[5][j] = t3[k1[j]], g[6][j] = b3[k0[j]], g[7][j] = b3[k1[j]];
  }
  vstore16(w00 * vload16(0, g[0]) + w10 * vload16(0, g[1]) + w01 * vload16(0, g[2]) + w11 * vload16(0, g[3]), 0, o2);
  vstore16(w00 * vload16(0, g[4]) + w10 * vload16(0, g[5]) + w01 * vload16(0, g[6]) + w11 * vload16(0, g[7]), 0, o3);
  for (int j = 0; j < TSRN_STRIP; ++j) out[j] = (float4)(o0[j], o1[j], o2[j], o3[j]);
}
