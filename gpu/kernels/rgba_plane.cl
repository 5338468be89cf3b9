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

// Bilinear filtering at p in texels (texel i of an axis at i) with reads clamped to the edge: the
// four texels around p weighted by the fractions of p.
TSRN_INLINE float4 rgba_plane_bilinear(__global const float* plane, int half_plane, float2 p, int2 size) {
  const float2 base = floor(p);
  const float2 f = p - base;
  const int2 q = convert_int2(base);
  const float4 q00 = rgba_plane_texel(plane, half_plane, q, size);
  const float4 q10 = rgba_plane_texel(plane, half_plane, q + (int2)(1, 0), size);
  const float4 q01 = rgba_plane_texel(plane, half_plane, q + (int2)(0, 1), size);
  const float4 q11 = rgba_plane_texel(plane, half_plane, q + (int2)(1, 1), size);
  return mix(mix(q00, q10, f.x), mix(q01, q11, f.x), f.y);
}

// Sixteen lanes as floats 0..15: a strip's texel offsets.
#define RGBA_PLANE_LANES \
  ((float16)(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f))
