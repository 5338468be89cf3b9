// Edge strength from the luminance derivatives of a 3 x 3 neighbourhood: red carries the
// horizontal edges, green the vertical ones, blue a hard corner flag, alpha the soft corner.
//
// The eight neighbours are read bilinearly at normalised coordinates (the linear, mirrored-repeat
// sampler). Each work item computes EDGES_STRIP texels of a row: away from the borders, where
// no read mirrors or clamps, the luminances of the rows under the strip are read once into
// private runs and each texel interpolates its neighbours from them with the sampler's formula
// ((1 - a)(1 - b) T00 + a (1 - b) T10 + (1 - a) b T01 + a b T11, luminance being linear); strips
// near a border read through the sampler texel by texel.
#include "gpu/kernels/resample.cl"

#define EDGES_STRIP 16
#define EDGES_RUN 64

TSRN_INLINE float edges_lum_at(__read_only image2d_t t, float2 p) {
  return lum(read_imagef(t, linear_normalized_sampler, p).xyz);
}

// The write of one texel from its eight neighbours' luminances and its own colour.
TSRN_INLINE float4 edges_value(float tl, float tc, float tr, float ml, float mr, float bl, float bc, float br, float l,
                               float edgeStrength) {
  // Bright highlights (luminance above 1) count less as edges.
  float mask = clamp(exp(1.0f - l * l), 0.0f, 1.0f);
  float vd = bl + bc + br - tl - tc - tr;
  float hd = mr + tr + br - ml - tl - bl;
  float x = hd * hd * edgeStrength * mask;
  float y = vd * vd * edgeStrength * mask;
  float z = x * y;
  float o = z;
  z = z > 0.02f ? 1.0f : z;
  return clamp(clamp((float4)(x, y, z, o), 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f);
}

// Texel coordinate of the sampler's linear filter for a normalised coordinate inside (0, 1).
TSRN_INLINE float edges_texel(float s, int n) { return s * (float)n - 0.5f; }

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
                                      float radius, float edgeStrength) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int x0 = (int)get_global_id(0) * EDGES_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int2 ssize_i = (int2)(get_image_width(source), get_image_height(source));
  const float2 ssize = convert_float2(ssize_i);
  const float2 last = convert_float2(max(size - 1, (int2)(1)));
  const float dx = radius / ssize.x, dy = radius / ssize.y;
  const int n = min(EDGES_STRIP, size.x - x0);
  const float v = (float)y / last.y;

  // Texel spans of the reads: columns from the left neighbour of the first texel to the right
  // neighbour of the last, rows of the three neighbour rows. Inside the image on both axes (no
  // mirroring, no clamping) the strip runs on lanes.
  const float sx_lo = (float)x0 / last.x - dx, sx_hi = (float)(x0 + EDGES_STRIP - 1) / last.x + dx;
  const float tx_lo = edges_texel(sx_lo, ssize_i.x), tx_hi = edges_texel(sx_hi, ssize_i.x);
  const float ty_lo = edges_texel(v - dy, ssize_i.y), ty_hi = edges_texel(v + dy, ssize_i.y);
  const int col0 = (int)floor(tx_lo);
  const int run = (int)floor(tx_hi) + 2 - col0;
  const bool inside = sx_lo > 0.0f && sx_hi < 1.0f && v - dy > 0.0f && v + dy < 1.0f && tx_lo >= 0.0f &&
                      tx_hi + 1.0f <= ssize.x - 1.0f && ty_lo >= 0.0f && ty_hi + 1.0f <= ssize.y - 1.0f &&
                      run <= EDGES_RUN && isfinite(dx) && isfinite(dy);
  if (!inside) {
    for (int i = 0; i < n; ++i) {
      const int2 gid = (int2)(x0 + i, y);
      const float2 u = convert_float2(gid) / last;
      const float4 c = sampled_color(source, size, gid);
      const float4 e = edges_value(
          edges_lum_at(source, u + (float2)(-dx, -dy)), edges_lum_at(source, u + (float2)(0.0f, -dy)),
          edges_lum_at(source, u + (float2)(dx, -dy)), edges_lum_at(source, u + (float2)(-dx, 0.0f)),
          edges_lum_at(source, u + (float2)(dx, 0.0f)), edges_lum_at(source, u + (float2)(-dx, dy)),
          edges_lum_at(source, u + (float2)(0.0f, dy)), edges_lum_at(source, u + (float2)(dx, dy)), lum(c.xyz),
          edgeStrength);
      write_imagef(destination, gid, e);
    }
    return;
  }

  // Rows j0 and j0 + 1 of the three neighbour rows (above, level, below), as luminance runs
  // starting at column col0.
  float rows[6][EDGES_RUN];
  float wy[3];
  for (int r = 0; r < 3; ++r) {
    const float ty = edges_texel(v + (float)(r - 1) * dy, ssize_i.y);
    const float j0 = floor(ty);
    wy[r] = ty - j0;
    for (int k = 0; k < 2; ++k) {
      const int row = (int)j0 + k;
      for (int q = 0; q < run; ++q) rows[2 * r + k][q] = lum(read_imagef(source, nearest_sampler, (int2)(col0 + q, row)).xyz);
    }
  }
  for (int i = 0; i < n; ++i) {
    const float u = (float)(x0 + i) / last.x;
    float l[3][3];
    for (int h = 0; h < 3; ++h) {
      const float tx = edges_texel(u + (float)(h - 1) * dx, ssize_i.x);
      const float i0 = floor(tx);
      const float a = tx - i0;
      const int q = (int)i0 - col0;
      for (int r = 0; r < 3; ++r) {
        const float b = wy[r];
        l[r][h] = (1.0f - a) * (1.0f - b) * rows[2 * r][q] + a * (1.0f - b) * rows[2 * r][q + 1] +
                  (1.0f - a) * b * rows[2 * r + 1][q] + a * b * rows[2 * r + 1][q + 1];
      }
    }
    const int2 gid = (int2)(x0 + i, y);
    const float4 c = sampled_color(source, size, gid);
    write_imagef(destination, gid,
                 edges_value(l[0][0], l[0][1], l[0][2], l[1][0], l[1][2], l[2][0], l[2][1], l[2][2], lum(c.xyz),
                             edgeStrength));
  }
}

// The luminance of a frame into a plane of floats (rows "stride" floats apart, stride a
// multiple of EDGES_STRIP), EDGES_STRIP texels of a row per work item; the lanes past the width
// repeat the last texel. The plane form of the detector blurs and differentiates this one
// channel, which is all the derivative reads of the blurred frame: the blur is linear, so the
// luminance of the blurred frame is the blurred luminance.
__kernel void kernel_edges_luma(__read_only image2d_t source, __global float* plane, int stride) {
  const int2 size = get_image_dim(source);
  const int x0 = (int)get_global_id(0) * EDGES_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float l[EDGES_STRIP];
  for (int i = 0; i < EDGES_STRIP; ++i)
    l[i] = lum(read_imagef(source, (int2)(min(x0 + i, size.x - 1), y)).xyz);
  vstore16(vload16(0, l), 0, plane + (size_t)y * (size_t)stride + (size_t)x0);
}

// The linear, mirrored-repeat read of kernel_derivative_edges written out on a plane of
// luminances: the coordinate folded into [0, 1] and mapped to texels, the texel pair around it
// clamped to the plane (i0, i1) and the weight of the second (a).
TSRN_INLINE float16 edges_fold(float16 s, int n, int16* i0, int16* i1) {
  const float16 t = fabs(s - 2.0f * rint(0.5f * s)) * (float)n - 0.5f;
  const float16 f = floor(t);
  const int16 k = convert_int16(f);
  *i0 = clamp(k, 0, n - 1);
  *i1 = clamp(k + 1, 0, n - 1);
  return t - f;
}

TSRN_INLINE float edges_fold1(float s, int n, int* i0, int* i1) {
  const float t = fabs(s - 2.0f * rint(0.5f * s)) * (float)n - 0.5f;
  const float f = floor(t);
  *i0 = clamp((int)f, 0, n - 1);
  *i1 = clamp((int)f + 1, 0, n - 1);
  return t - f;
}

// Sixteen bilinear reads between rows r0 and r1 (weight b of r1): where the lanes read
// neighbouring texel pairs (all but near a border), four vector loads; elsewhere lane by lane.
TSRN_INLINE __attribute__((always_inline)) float16 edges_plane_read(__global const float* r0,
                                                                    __global const float* r1, float b, int16 i0,
                                                                    int16 i1, float16 a) {
  const int k0 = i0.s0;
  const int16 run = (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) + k0;
  float16 t00, t01, t10, t11;
  if (all(i0 == run) && all(i1 == run + 1)) {
    t00 = vload16(0, r0 + k0), t01 = vload16(0, r0 + k0 + 1);
    t10 = vload16(0, r1 + k0), t11 = vload16(0, r1 + k0 + 1);
  } else {
    int k[EDGES_STRIP], q[EDGES_STRIP];
    float g00[EDGES_STRIP], g01[EDGES_STRIP], g10[EDGES_STRIP], g11[EDGES_STRIP];
    vstore16(i0, 0, k);
    vstore16(i1, 0, q);
    for (int j = 0; j < EDGES_STRIP; ++j) g00[j] = r0[k[j]], g01[j] = r0[q[j]], g10[j] = r1[k[j]], g11[j] = r1[q[j]];
    t00 = vload16(0, g00), t01 = vload16(0, g01), t10 = vload16(0, g10), t11 = vload16(0, g11);
  }
  return (1.0f - a) * (1.0f - b) * t00 + a * (1.0f - b) * t01 + (1.0f - a) * b * t10 + a * b * t11;
}

// The edge strengths of kernel_derivative_edges for sixteen texels of row y, from the blurred
// luminance plane of a frame of `size`: the horizontal and vertical ones and their product,
// before clamping.
TSRN_INLINE __attribute__((always_inline)) void edges_plane_strength(__global const float* plane, int stride,
                                                                     int2 size, int x0, int y, float radius,
                                                                     float edgeStrength, float16* ex, float16* ey,
                                                                     float16* o) {
  const float2 last = convert_float2(max(size - 1, (int2)(1)));
  const float dx = radius / (float)size.x, dy = radius / (float)size.y;
  const float v = (float)y / last.y;
  const float16 u =
      convert_float16((int16)(x0) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)) / last.x;

  // Columns of the left, centre and right neighbours; rows above, level and below.
  int16 i0[3], i1[3];
  float16 a[3];
  for (int h = 0; h < 3; ++h) a[h] = edges_fold(u + (float)(h - 1) * dx, size.x, &i0[h], &i1[h]);
  float16 l[3][3];
  for (int r = 0; r < 3; ++r) {
    int j0, j1;
    const float b = edges_fold1(v + (float)(r - 1) * dy, size.y, &j0, &j1);
    __global const float* r0 = plane + (size_t)j0 * (size_t)stride;
    __global const float* r1 = plane + (size_t)j1 * (size_t)stride;
    for (int h = 0; h < 3; ++h) {
      if (r == 1 && h == 1) continue;
      l[r][h] = edges_plane_read(r0, r1, b, i0[h], i1[h], a[h]);
    }
  }
  // edges_value on sixteen lanes.
  const float16 c = vload16(0, plane + (size_t)y * (size_t)stride + (size_t)x0);
  const float16 mask = clamp(exp(1.0f - c * c), 0.0f, 1.0f);
  const float16 vd = l[2][0] + l[2][1] + l[2][2] - l[0][0] - l[0][1] - l[0][2];
  const float16 hd = l[1][2] + l[0][2] + l[2][2] - l[1][0] - l[0][0] - l[2][0];
  *ex = hd * hd * edgeStrength * mask;
  *ey = vd * vd * edgeStrength * mask;
  *o = *ex * *ey;
}

// kernel_derivative_edges on the blurred luminance plane of a frame the size of the destination
// (the centre is then an exact read): no image reads, only the writes, and the strip on lanes.
__kernel void kernel_derivative_edges_plane(__global const float* plane, int stride,
                                            __write_only image2d_t destination, float radius, float edgeStrength) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * EDGES_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float16 ex, ey, o;
  edges_plane_strength(plane, stride, size, x0, y, radius, edgeStrength, &ex, &ey, &o);
  const float16 z = select(o, (float16)(1.0f), o > 0.02f);
  float er[EDGES_STRIP], eg[EDGES_STRIP], eb[EDGES_STRIP], ea[EDGES_STRIP];
  vstore16(clamp(clamp(ex, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, er);
  vstore16(clamp(clamp(ey, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, eg);
  vstore16(clamp(clamp(z, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, eb);
  vstore16(clamp(clamp(o, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, ea);
  const int n = min(EDGES_STRIP, size.x - x0);
  for (int i = 0; i < n; ++i) write_imagef(destination, (int2)(x0 + i, y), (float4)(er[i], eg[i], eb[i], ea[i]));
}

// The red and green of kernel_derivative_edges_plane (the horizontal and vertical strengths)
// into two planes of the luminance plane's shape, for consumers that use nothing else.
__kernel void kernel_derivative_edges_strength(__global const float* plane, int stride, int width, int height,
                                               __global float* horizontal, __global float* vertical, float radius,
                                               float edgeStrength) {
  const int2 size = (int2)(width, height);
  const int x0 = (int)get_global_id(0) * EDGES_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float16 ex, ey, o;
  edges_plane_strength(plane, stride, size, x0, y, radius, edgeStrength, &ex, &ey, &o);
  const size_t at = (size_t)y * (size_t)stride + (size_t)x0;
  vstore16(clamp(clamp(ex, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, horizontal + at);
  vstore16(clamp(clamp(ey, 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 0, vertical + at);
}
