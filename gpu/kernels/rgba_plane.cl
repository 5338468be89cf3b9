// A frame held as a flat plane of RGBA quadruples, row after row (texel (x, y) at y * width + x):
// a kernel that reads each source texel several times (a resample) reads a load from the plane
// where an image read would be an out-of-line call. A half-float frame is held in half floats
// (exactly), any other in floats; half_plane says which. kernel_rgba_plane fills one.
#include "gpu/kernels/common.cl"

#define RGBA_PLANE_STRIP 16

TSRN_INLINE void rgba_plane_store(__global float* plane, int half_plane, size_t at, float4 c) {
  if (half_plane)
    vstore_half4(c, at, (__global half*)plane);
  else
    vstore4(c, at, plane);
}

// Texel q of a plane of the given size, clamped to the edge.
TSRN_INLINE float4 rgba_plane_texel(__global const float* plane, int half_plane, int2 q, int2 size) {
  q = clamp(q, (int2)(0), size - 1);
  const size_t at = (size_t)q.y * (size_t)size.x + (size_t)q.x;
  return half_plane ? vload_half4(at, (__global const half*)plane) : vload4(at, plane);
}

// Bilinear filtering at sixteen positions (px, py) in texels (texel i of an axis at i) with reads
// clamped to the edge: the four texels around each position weighted by its fractions, one
// vector per channel. The positions and weights work in float16 lanes, only the loads go lane by
// lane. Lanes set in `exact` return the texel at their position's floor unfiltered.
TSRN_INLINE void rgba_plane_bilinear16(__global const float* plane, int half_plane, float16 px, float16 py,
                                       int16 exact, int2 size, float16* r, float16* g, float16* b,
                                       float16* a) {
  const float16 fx = floor(px), fy = floor(py);
  const float16 wx = px - fx, wy = py - fy;
  // Saturating conversions: a position that is no number lands on an edge, never outside.
  const int16 ix = convert_int16_sat(fx), iy = convert_int16_sat(fy);
  int x0[16], x1[16], y0[16], y1[16];
  vstore16(clamp(ix, 0, size.x - 1), 0, x0);
  vstore16(clamp(ix + 1, 0, size.x - 1), 0, x1);
  vstore16(clamp(iy, 0, size.y - 1), 0, y0);
  vstore16(clamp(iy + 1, 0, size.y - 1), 0, y1);
  float c[4][4][16];  // corner (00, 10, 01, 11), channel, lane
  for (int k = 0; k < 16; ++k) {
    const size_t top = (size_t)y0[k] * (size_t)size.x, bottom = (size_t)y1[k] * (size_t)size.x;
    const size_t at[4] = {top + x0[k], top + x1[k], bottom + x0[k], bottom + x1[k]};
    for (int q = 0; q < 4; ++q) {
      const float4 t = half_plane ? vload_half4(at[q], (__global const half*)plane) : vload4(at[q], plane);
      c[q][0][k] = t.x, c[q][1][k] = t.y, c[q][2][k] = t.z, c[q][3][k] = t.w;
    }
  }
  float16 out[4];
  for (int ch = 0; ch < 4; ++ch) {
    const float16 q00 = vload16(0, c[0][ch]), q10 = vload16(0, c[1][ch]);
    const float16 q01 = vload16(0, c[2][ch]), q11 = vload16(0, c[3][ch]);
    out[ch] = select(mix(mix(q00, q10, wx), mix(q01, q11, wx), wy), q00, exact);
  }
  *r = out[0], *g = out[1], *b = out[2], *a = out[3];
}

// Sixteen lanes as floats 0..15: a strip's texel offsets.
#define RGBA_PLANE_LANES \
  ((float16)(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f))
