// Halation: light that crossed the emulsion, reflected off the film base and exposed it again
// from behind. The mask and contrast passes isolate the bright parts at the working size; the
// layer pass lays the spread light (red widest, green narrower, blue never) back onto the frame.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/HalationMath.cl"
#include "framework/shaders/shared/ColorUtils.cl"

// Hermite step from a to b. Edges that meet or cross (a preset with low above high) give the
// hard step at a instead of the division by zero of the plain formula.
TSRN_INLINE float4 halation_smoothstep(float a, float b, float4 x) {
  if (!(b > a)) return step((float4)(a), x);
  const float4 t = clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The bright parts that scatter: smoothstep from `low` to 1, alpha kept.
TSRN_INLINE float4 halation_contrast(float low, float4 c) {
  float4 r = halation_smoothstep(low, 1.0f, c);
  r.w = c.w;
  return r;
}

// `high` is bound but not used.
__kernel void kernel_halation_contrast(__read_only image2d_t source, __write_only image2d_t destination, float low,
                                       float high) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, halation_contrast(low, sampled_color(source, tex.size, tex.gid)));
}

// The working textures the layer pass reads, in half-float planes of one buffer (the precision
// of the working textures, half the memory of floats): the softened frame's
// red, green and blue, the spread light's red, green and blue, and the luminance of the mask
// (luminance is linear, so it may be taken before the enlargement). Rows are `stride` texels
// apart, a multiple of HALATION_STRIP; planes are stride * height apart. The layer pass then
// reads sixteen texels of a plane with one vector load instead of an image call per texel, and
// seven channels instead of twelve.
#define HALATION_STRIP TSRN_STRIP
#define HALATION_PLANES 7
// Where plane k of that list (0 to 2 the softened frame, 3 to 5 the light, 6 the mask) lies in
// the buffer: the light and the mask first, then the softened frame, which a stage that works
// at the frame's own size without smoothness does not keep (the layer pass reads the frame).
#define HALATION_PLANE(k) ((k) < 3 ? (k) + 4 : (k) - 3)

// The working copy, the mask and, when nothing softens the frame (from_source), the softened
// frame's planes, from one reading of the frame: sixteen texels of a working row per work item.
// The copy is the frame's bilinear resample (filtered at equal sizes too); when nothing softens
// it, nothing but the contrast pass reads it, so `copy` takes the contrast of it instead. The mask, where the
// frame is dark enough to take halation (1 below `low`, 0 above `high`), is taken from the frame
// as sampled_color reads it: at other sizes that same bilinear reading, at equal sizes each
// texel. The softened frame is then the frame as bicubic_sampled_color reads it. The four frame
// rows under the strip (two for the bilinear reading alone) are read once each, a run of texels
// per row; a strip spanning more than HALATION_RUN frame texels reads texel by texel.
#define HALATION_RUN TSRN_STRIP_RUN

// Lanes ix[j] - ix[0] + t of a line (m holding ix[j] - ix[0], each below 32).
TSRN_INLINE float16 halation_taps(const float* line, int t, uint16 m) {
  return shuffle2(vload16(0, line + t), vload16(0, line + t + HALATION_STRIP), m);
}

// The frame's readings under a strip of a working row of `size`: r the bilinear resample, c the
// mask's reading, ir (when from_source) the bicubic one. Every lane holds a number: the lanes
// past the width repeat the last texel. The frame rows under the strip are kept in `rows`
// (frame row k in slot k % HALATION_ROW_SLOTS, `tags` naming the row a slot holds, -1 for
// none), so the next working row of the same strip reads only the frame rows it does not
// share with this one.
#define HALATION_ROW_SLOTS 8

TSRN_INLINE __attribute__((always_inline)) void halation_read_frame(__read_only image2d_t source, int2 size, int x0,
                                                                    int y, int from_source,
                                                                    float (*r)[HALATION_STRIP],
                                                                    float (*c)[HALATION_STRIP],
                                                                    float (*ir)[HALATION_STRIP],
                                                                    float (*rows)[4][HALATION_RUN], int* tags) {
  const int2 s = get_image_dim(source);
  const bool same = s.x == size.x && s.y == size.y;
  const int last = size.x - 1;

  const float16 lane = tsrn_lanes16();
  const float2 d = convert_float2(max(size - 1, (int2)(1)));
  const float2 scale = convert_float2(s - 1);
  const float16 px = fmin((float)x0 + lane, (float)last) / d.x * scale.x - TSRN_SAMPLE_SHIFT;
  const float16 fx = floor(px);
  int ix[HALATION_STRIP];
  vstore16(convert_int16(fx), 0, ix);
  // Frame columns c0 .. c0 + n - 1 hold every tap of the strip: one left of the first and two
  // right of the last, the bicubic reach.
  const int c0 = ix[0] - 1, n = ix[HALATION_STRIP - 1] + 3 - c0;
  if (n > HALATION_RUN) {
    for (int j = 0; j < HALATION_STRIP; ++j) {
      const int2 gid = (int2)(min(x0 + j, last), y);
      const float2 p = tsrn_resample_coord(s, size, gid);
      const float4 b = tex2D_bilinear(source, p.x, p.y);
      const float4 t = same ? tsrn_texel(source, gid.x, gid.y) : b;
      const float4 u = from_source ? bicubic_sampled_color(source, size, gid) : (float4)(0.0f);
      r[0][j] = b.x, r[1][j] = b.y, r[2][j] = b.z, r[3][j] = b.w;
      c[0][j] = t.x, c[1][j] = t.y, c[2][j] = t.z, c[3][j] = t.w;
      ir[0][j] = u.x, ir[1][j] = u.y, ir[2][j] = u.z;
    }
  } else {
    const float py = (float)y / d.y * scale.y - TSRN_SAMPLE_SHIFT;
    const float fy = floor(py), b = py - fy;
    const int iy = (int)fy;
    const bool cubic = from_source && !same;
    // v[dy][channel][column]: rows iy - 1 .. iy + 2, clamped to the edges as the sampler does
    // (four rows apart at most, so no two of them share a slot).
    float (*v[4])[HALATION_RUN];
    for (int dy = 0; dy < 4; ++dy) {
      const int row = clamp(iy - 1 + dy, 0, s.y - 1), slot = row % HALATION_ROW_SLOTS;
      v[dy] = rows[slot];
      if ((!cubic && (dy == 0 || dy == 3)) || tags[slot] == row) continue;
      tags[slot] = row;
      for (int k = 0; k < n; ++k) {
        const float4 t = tsrn_texel(source, clamp(c0 + k, 0, s.x - 1), row);
        v[dy][0][k] = t.x, v[dy][1][k] = t.y, v[dy][2][k] = t.z, v[dy][3][k] = t.w;
      }
    }
    // Bilinear between rows iy and iy + 1 and columns ix and ix + 1.
    const float16 a = px - fx;
    const float16 w00 = (1.0f - a) * (1.0f - b), w10 = a * (1.0f - b), w01 = (1.0f - a) * b, w11 = a * b;
    // At equal sizes the strip's columns follow each other (but in the last strip of a row,
    // whose lanes past the width repeat the last texel): the taps are then runs of the line,
    // read as vectors instead of lane by lane.
    const bool run = ix[HALATION_STRIP - 1] - ix[0] == HALATION_STRIP - 1;
    // Strips spanning fewer than 32 frame columns (reduced up to about twice) pick their taps
    // from two vectors of the line by shuffles: lane j of tap t is line[ix[j] - ix[0] + t].
    const bool pick = ix[HALATION_STRIP - 1] - ix[0] < 2 * HALATION_STRIP;
    const uint16 m = convert_uint16(convert_int16(fx) - ix[0]);
    float g[4][HALATION_STRIP];
    for (int ch = 0; ch < 4; ++ch) {
      if (run) {
        const int k = ix[0] - c0;
        vstore16(w00 * vload16(0, v[1][ch] + k) + w10 * vload16(0, v[1][ch] + k + 1) +
                     w01 * vload16(0, v[2][ch] + k) + w11 * vload16(0, v[2][ch] + k + 1),
                 0, r[ch]);
        continue;
      }
      if (pick) {
        vstore16(w00 * halation_taps(v[1][ch], 1, m) + w10 * halation_taps(v[1][ch], 2, m) +
                     w01 * halation_taps(v[2][ch], 1, m) + w11 * halation_taps(v[2][ch], 2, m),
                 0, r[ch]);
        continue;
      }
      for (int j = 0; j < HALATION_STRIP; ++j) {
        const int k = ix[j] - c0;
        g[0][j] = v[1][ch][k], g[1][j] = v[1][ch][k + 1], g[2][j] = v[2][ch][k], g[3][j] = v[2][ch][k + 1];
      }
      vstore16(w00 * vload16(0, g[0]) + w10 * vload16(0, g[1]) + w01 * vload16(0, g[2]) + w11 * vload16(0, g[3]),
               0, r[ch]);
    }
    if (same) {
      // At equal sizes row iy + 1 is row y and column ix + 1 the texel itself.
      for (int ch = 0; ch < 4; ++ch) {
        if (run) {
          vstore16(vload16(0, v[2][ch] + ix[0] + 1 - c0), 0, c[ch]);
          continue;
        }
        for (int j = 0; j < HALATION_STRIP; ++j) c[ch][j] = v[2][ch][ix[j] + 1 - c0];
      }
      for (int ch = 0; ch < 3; ++ch) vstore16(vload16(0, c[ch]), 0, ir[ch]);
    } else {
      for (int ch = 0; ch < 4; ++ch)
        for (int j = 0; j < HALATION_STRIP; ++j) c[ch][j] = r[ch][j];
    }
    if (cubic) {
      // Bicubic: the four columns of each row weighed by the cubic B-spline, then the rows.
      float wx[4][HALATION_STRIP], ax[HALATION_STRIP];
      vstore16(a, 0, ax);
      for (int j = 0; j < HALATION_STRIP; ++j) {
        wx[0][j] = w0(ax[j]), wx[1][j] = w1(ax[j]), wx[2][j] = w2(ax[j]), wx[3][j] = w3(ax[j]);
      }
      const float16 wx0 = vload16(0, wx[0]), wx1 = vload16(0, wx[1]), wx2 = vload16(0, wx[2]), wx3 = vload16(0, wx[3]);
      const float wy[4] = {w0(b), w1(b), w2(b), w3(b)};
      for (int ch = 0; ch < 3; ++ch) {
        float16 sum = (float16)(0.0f);
        for (int dy = 0; dy < 4; ++dy) {
          if (pick) {
            const float16 row = halation_taps(v[dy][ch], 0, m) * wx0 + halation_taps(v[dy][ch], 1, m) * wx1 +
                                halation_taps(v[dy][ch], 2, m) * wx2 + halation_taps(v[dy][ch], 3, m) * wx3;
            sum = dy == 0 ? row * wy[0] : sum + row * wy[dy];
            continue;
          }
          for (int j = 0; j < HALATION_STRIP; ++j) {
            const int k = ix[j] - 1 - c0;
            g[0][j] = v[dy][ch][k], g[1][j] = v[dy][ch][k + 1], g[2][j] = v[dy][ch][k + 2], g[3][j] = v[dy][ch][k + 3];
          }
          const float16 row =
              vload16(0, g[0]) * wx0 + vload16(0, g[1]) * wx1 + vload16(0, g[2]) * wx2 + vload16(0, g[3]) * wx3;
          sum = dy == 0 ? row * wy[0] : sum + row * wy[dy];
        }
        vstore16(sum, 0, ir[ch]);
      }
    }
  }
}

__kernel void kernel_halation_working(__read_only image2d_t source, __write_only image2d_t copy,
                                      __write_only image2d_t halation_mask, float low, float high,
                                      __global half* planes, int stride, int from_source) {
  const int2 size = get_image_dim(copy);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const float lo = clamp(low, 0.0f, 1.0f), hi = clamp(high, 0.0f, 1.0f);
  float r[4][HALATION_STRIP], c[4][HALATION_STRIP], ir[3][HALATION_STRIP];
  float rows[HALATION_ROW_SLOTS][4][HALATION_RUN];
  int tags[HALATION_ROW_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
  halation_read_frame(source, size, x0, y, from_source, r, c, ir, rows, tags);
  const int m = min(HALATION_STRIP, size.x - x0);
  for (int j = 0; j < m; ++j) {
    const float4 t = (float4)(c[0][j], c[1][j], c[2][j], c[3][j]);
    float4 mask = 1.0f - halation_smoothstep(lo, hi, t);
    mask.w = t.w;
    const float4 u = (float4)(r[0][j], r[1][j], r[2][j], r[3][j]);
    write_image(copy, (int2)(x0 + j, y), from_source ? halation_contrast(low, u) : u);
    write_image(halation_mask, (int2)(x0 + j, y), mask);
  }
  if (from_source) {
    // All sixteen lanes: past the width they repeat the last texel, so the padding holds numbers.
    const size_t plane = (size_t)stride * (size_t)size.y, at = (size_t)y * (size_t)stride + (size_t)x0;
    for (int ch = 0; ch < 3; ++ch) vstore_half16(vload16(0, ir[ch]), 0, planes + HALATION_PLANE(ch) * plane + at);
  }
}

// The dilation (maximum over a square window) of the mask, its rows then its columns, through
// half-float planes of one buffer (red, green, blue, alpha; the mask texture's own precision, so
// the maximum is the same number): the rows pass reads the mask texture once per texel of its
// run and stores sixteen texels with one vector store per channel, the columns pass reads each
// of its window's rows with one vector load per channel and writes the mask texture. The shared
// two-pass filter reads and writes a texture in both passes. Windows up to HALATION_DILATE_MAX
// texels each side; the host takes the shared filter beyond. Reads past the edges are clamped
// to them, as the sampler does.
#define HALATION_DILATE_MAX 24
#define HALATION_DILATE_LINE (HALATION_STRIP + 2 * HALATION_DILATE_MAX)

__kernel void kernel_halation_dilate_rows(__read_only image2d_t mask, __global half* planes, int stride, int size) {
  const int2 dim = get_image_dim(mask);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  float l[4][HALATION_DILATE_LINE];
  for (int k = 0; k < HALATION_STRIP + 2 * size; ++k) {
    const float4 c = tsrn_texel(mask, clamp(x0 - size + k, 0, dim.x - 1), y);
    l[0][k] = c.x, l[1][k] = c.y, l[2][k] = c.z, l[3][k] = c.w;
  }
  const size_t plane = (size_t)stride * (size_t)dim.y, at = (size_t)y * (size_t)stride + (size_t)x0;
  for (int ch = 0; ch < 4; ++ch) {
    float16 r = vload16(0, l[ch]);
    for (int k = 1; k <= 2 * size; ++k) r = fmax(r, vload16(0, l[ch] + k));
    // All sixteen lanes: the padding past the width holds numbers.
    vstore_half16(r, 0, planes + ch * plane + at);
  }
}

__kernel void kernel_halation_dilate_columns(__global const half* planes, int stride, int size,
                                             __write_only image2d_t mask) {
  const int2 dim = get_image_dim(mask);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y;
  float l[4][HALATION_STRIP];
  for (int ch = 0; ch < 4; ++ch) {
    __global const half* p = planes + ch * plane + x0;
    float16 r = vload_half16(0, p + (size_t)y * stride);
    for (int k = -size; k <= size; ++k) r = fmax(r, vload_half16(0, p + (size_t)clamp(y + k, 0, dim.y - 1) * stride));
    vstore16(r, 0, l[ch]);
  }
  const int n = min(HALATION_STRIP, dim.x - x0);
  for (int j = 0; j < n; ++j) write_image(mask, (int2)(x0 + j, y), (float4)(l[0][j], l[1][j], l[2][j], l[3][j]));
}

// The rest of the planes once the light is spread: the softened texture's unless the working
// pass wrote the frame's, the spread light, and the mask's luminance.
__kernel void kernel_halation_planes(__read_only image2d_t softened, __read_only image2d_t halation,
                                     __read_only image2d_t halation_mask, __global half* planes, int stride,
                                     int from_source) {
  const int2 size = get_image_dim(halation);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float p[HALATION_PLANES][HALATION_STRIP];
  // The lanes past the width repeat the last texel, so the rows' padding holds numbers.
  for (int j = 0; j < HALATION_STRIP; ++j) {
    const int2 at = (int2)(min(x0 + j, size.x - 1), y);
    if (!from_source) {
      const float4 ir = tsrn_texel(softened, at.x, at.y);
      p[0][j] = ir.x, p[1][j] = ir.y, p[2][j] = ir.z;
    }
    const float4 hc = tsrn_texel(halation, at.x, at.y);
    p[3][j] = hc.x, p[4][j] = hc.y, p[5][j] = hc.z;
    p[6][j] = lum(tsrn_texel(halation_mask, at.x, at.y).xyz);
  }
  const size_t plane = (size_t)stride * (size_t)size.y, row = (size_t)y * (size_t)stride + (size_t)x0;
  for (int k = from_source ? 3 : 0; k < HALATION_PLANES; ++k) vstore_half16(vload16(0, p[k]), 0, planes + HALATION_PLANE(k) * plane + row);
}

// The planes at texels x0 .. x0 + 15 of row y of a frame of size `frame`, as sampled_color reads
// a texture of the planes' size: each texel at equal sizes, else bilinear between texel centres
// with the tenth-texel shift and clamped edges. The two rows under the strip are mixed first,
// then the strip's texels between their two columns.
TSRN_INLINE void halation_plane_strip(__global const half* planes, int stride, int2 s, int2 frame, int x0, int y,
                                      int first, float16* out) {
  const size_t plane = (size_t)stride * (size_t)s.y;
  if (s.x == frame.x && s.y == frame.y) {
    for (int k = first; k < HALATION_PLANES; ++k)
      out[k] = vload_half16(0, planes + HALATION_PLANE(k) * plane + (size_t)y * stride + x0);
    return;
  }
  const float2 d = convert_float2(max(frame - 1, (int2)(1)));
  const float2 scale = convert_float2(s - 1);
  const float py = (float)y / d.y * scale.y - TSRN_SAMPLE_SHIFT;
  const float fy = floor(py);
  const float b = py - fy;
  const size_t r0 = (size_t)clamp((int)fy, 0, s.y - 1) * stride, r1 = (size_t)clamp((int)fy + 1, 0, s.y - 1) * stride;
  const float16 lane = tsrn_lanes16();
  const float16 px = fmin((float)x0 + lane, (float)(frame.x - 1)) / d.x * scale.x - TSRN_SAMPLE_SHIFT;
  const float16 fx = floor(px);
  const float16 a = px - fx;
  int k0[HALATION_STRIP], k1[HALATION_STRIP];
  vstore16(clamp(convert_int16(fx), 0, s.x - 1), 0, k0);
  vstore16(clamp(convert_int16(fx) + 1, 0, s.x - 1), 0, k1);
  const int c0 = k0[0], c1 = k1[HALATION_STRIP - 1];
  float g0[HALATION_STRIP], g1[HALATION_STRIP];
  if (c1 - c0 + 1 > HALATION_RUN) {
    // A strip reduced more than about three times: the four texels of each.
    for (int k = 0; k < HALATION_PLANES; ++k) {
      __global const half* top = planes + HALATION_PLANE(k) * plane + r0;
      __global const half* bottom = planes + HALATION_PLANE(k) * plane + r1;
      for (int j = 0; j < HALATION_STRIP; ++j) {
        g0[j] = mix(vload_half(k0[j], top), vload_half(k0[j], bottom), b);
        g1[j] = mix(vload_half(k1[j], top), vload_half(k1[j], bottom), b);
      }
      out[k] = mix(vload16(0, g0), vload16(0, g1), a);
    }
    return;
  }
  float v[HALATION_RUN];
  // Columns spanning at most a vector, not past the row's padding: both rows are read and mixed
  // as vectors (lanes past c1 are never taken).
  const bool vector = c1 - c0 < HALATION_STRIP && c0 + HALATION_STRIP <= stride;
  if (vector) {
    const uint16 m0 = convert_uint16(vload16(0, k0) - c0), m1 = convert_uint16(vload16(0, k1) - c0);
    for (int k = 0; k < HALATION_PLANES; ++k) {
      __global const half* top = planes + HALATION_PLANE(k) * plane + r0 + c0;
      __global const half* bottom = planes + HALATION_PLANE(k) * plane + r1 + c0;
      const float16 row = mix(vload_half16(0, top), vload_half16(0, bottom), b);
      out[k] = mix(shuffle(row, m0), shuffle(row, m1), a);
    }
    return;
  }
  for (int k = 0; k < HALATION_PLANES; ++k) {
    __global const half* top = planes + HALATION_PLANE(k) * plane + r0 + c0;
    __global const half* bottom = planes + HALATION_PLANE(k) * plane + r1 + c0;
    for (int i = 0; i <= c1 - c0; ++i) v[i] = mix(vload_half(i, top), vload_half(i, bottom), b);
    for (int j = 0; j < HALATION_STRIP; ++j) {
      g0[j] = v[k0[j] - c0];
      g1[j] = v[k1[j] - c0];
    }
    out[k] = mix(vload16(0, g0), vload16(0, g1), a);
  }
}

// The composite at full size, HALATION_STRIP texels of two rows per work item: the frame's texels
// are read one by one, the working planes a vector at a time, the arithmetic runs on sixteen
// lanes at once, and the powers go through the vector exp2 and log2 of HalationMath.cl (PoCL's
// scalar pow, and its exp2 and log2 lane by lane, cost more than the rest of the pass
// together). threshold, low, high and power are bound with the other settings but take no part
// here. The logarithms are the division-free form of ColorUtils.cl: a vector division costs
// the device as much as a dozen multiply-adds.
//
// softened_in_planes 0 says the softened frame is the frame itself (nothing softens it and it
// works at the frame's size): planes 0 to 2 are then not kept (the buffer holds the four
// others), the frame's texels stand for them.

// x^e for x >= 0 (negative lanes count as 0), e > 0; exp2(e * log2(0)) is exactly 0.
TSRN_INLINE float16 halation_pow16(float16 x, float e) { return tsrn_pow16(fmax(x, 0.0f), e); }

__kernel void kernel_halation_layer(__read_only image2d_t source, __write_only image2d_t destination,
                                    __global const half* planes, int stride, int2 working, uint mask_mode,
                                    float impact, float threshold, float low, float high, float scattering,
                                    float scattering_amp, float defringe, float power,
                                    __read_only image2d_t overscan_mask, uint softened_in_planes) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y0 = 2 * (int)get_global_id(1);
  if (x0 >= size.x || y0 >= size.y) return;
  const bool has_mask = get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1;
  for (int y = y0; y < min(y0 + 2, size.y); ++y) {
    float4 c[HALATION_STRIP], ov[HALATION_STRIP];
    sampled_color_strip(source, size, x0, y, c);
    if (has_mask) sampled_color_strip(overscan_mask, size, x0, y, ov);
    float16 w[HALATION_PLANES];
    const bool own = !softened_in_planes && working.x == size.x && working.y == size.y;
    halation_plane_strip(planes, stride, working, size, x0, y, own ? 3 : 0, w);
    float cr[HALATION_STRIP], cg[HALATION_STRIP], cb[HALATION_STRIP], ca[HALATION_STRIP];
    float ov_r[HALATION_STRIP], ov_g[HALATION_STRIP], ov_b[HALATION_STRIP];
    for (int i = 0; i < HALATION_STRIP; ++i) {
      const float4 o = has_mask ? ov[i] : (float4)(1.0f);
      cr[i] = c[i].x; cg[i] = c[i].y; cb[i] = c[i].z; ca[i] = c[i].w;
      ov_r[i] = o.x; ov_g[i] = o.y; ov_b[i] = o.z;
    }
    const float16 c_r = vload16(0, cr), c_g = vload16(0, cg), c_b = vload16(0, cb);
    if (own) w[0] = c_r, w[1] = c_g, w[2] = c_b;
    const float16 m = w[6];

    // The spread light above the frame; green follows red and never exceeds 0.892 of it.
    float16 a_r = clamp(fmax(fmax(w[0], w[3]), c_r) - c_r, 0.0f, 1.0f);
    float16 a_g = clamp(fmax(fmax(w[1], w[4]), c_g) - c_g, 0.0f, 1.0f);
    float16 a_b = clamp(fmax(fmax(w[2], w[5]), c_b) - c_b, 0.0f, 1.0f);
    a_r = clamp(fmax(1.2f * a_r, a_g), 0.0f, 1.0f);
    a_g = fmin(0.892f * a_r, a_g);
    const float e = (1.87f - scattering / 1.8f) / 1.2f;
    a_r = clamp(halation_pow16(a_r, e), 0.0f, 1.0f);
    a_g = clamp(halation_pow16(a_g, e), 0.0f, 1.0f);
    a_b = clamp(halation_pow16(a_b, e), 0.0f, 1.0f);
    float16 r_r = mix(c_r, c_r + a_r, m), r_g = mix(c_g, c_g + a_g, m), r_b = mix(c_b, c_b + a_b, m);

    // Scattering lifts the red of bright, warm areas most. A power of a negative base is not a
    // number: a negative component (a wide-gamut colour) is light of 0 there.
    const float16 lumi = 0.631f * c_r + 0.1845f * c_g + 0.1845f * c_b;
    const float16 s = mix(lumi, 0.0f, 1.0f - scattering);
    const float16 t_r = r_r, t_g = r_g, t_b = r_b;
    // Both powers of red from one logarithm.
    const float16 log_red = halation_log2(fmax(r_r, 0.0f));
    const float16 red = halation_exp2(2.4f * log_red);
    r_r = mix(r_r, clamp(halation_exp2(0.2f * scattering_amp * log_red), 0.0f, 1.0f), s);
    r_g = mix(r_g, clamp(halation_pow16(r_g, 0.95f), 0.0f, 1.0f), s);
    r_b = mix(r_b, clamp(halation_pow16(r_b, 1.1f), 0.0f, 1.0f), s);
    r_r = mix(t_r, r_r, red);
    r_g = mix(t_g, r_g, red);
    r_b = mix(t_b, r_b, red);

    const float16 f_r = clamp(r_r - c_r, 0.0f, 1.0f) * vload16(0, ov_r);
    const float16 f_g0 = clamp(r_g - c_g, 0.0f, 1.0f);
    const float16 f_r0 = clamp(r_r - c_r, 0.0f, 1.0f);
    const float16 f_g = mix(0.732f * fmin(f_r0, f_g0), f_g0, f_r0) * vload16(0, ov_g);
    const float16 f_b = clamp(r_b - c_b, 0.0f, 1.0f) * vload16(0, ov_b);
    r_r = c_r + f_r;
    r_g = c_g + f_g;
    r_b = c_b + f_b;
    if (defringe > 0.0f) r_b = mix(r_b, 0.0f, defringe * f_r);
    r_r = mix(c_r, r_r, impact);
    r_g = mix(c_g, r_g, impact);
    r_b = mix(c_b, r_b, impact);
    if (mask_mode != 0) {
      r_r = clamp(r_r - c_r, 0.0f, 1.0f);
      r_g = clamp(r_g - c_g, 0.0f, 1.0f);
      r_b = clamp(r_b - c_b, 0.0f, 1.0f);
    }
    vstore16(r_r, 0, cr);
    vstore16(r_g, 0, cg);
    vstore16(r_b, 0, cb);
    const int n = min(HALATION_STRIP, size.x - x0);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], ca[i]));
  }
}

// ---- the stage through buffer planes ----------------------------------------------------------
//
// Without smoothness nothing between the frame and the destination needs a texture: the
// working pass reads the frame once and leaves everything the later passes take in planes of
// buffers (rows `stride` texels apart, planes stride * height apart, every lane of the padding
// holding a number), which they read sixteen texels at a time with vector loads, on the
// channels they use only: the mask's red, green and blue (its alpha is never read), the
// spread light's red and green (blue is never blurred: it goes straight to the layer planes).
//
// The blurs spread red and green in the scale exp2(slope * v - 1) and come back through
// (log2(x) + 1) / slope, as the shared Gaussian blur's log curve does; here each texel is taken
// into that scale once, by the pass that writes the blur's input, instead of once per tap line
// that holds it, and the column pass of the first blur of the light hands the second its input
// already in the second's scale.
//
// The mask's red, green and blue wait in the layer planes that the blurs fill last (the light's
// red and green by the light's second blur, the mask's luminance by the mask's, which reads the
// blue where it writes the luminance), and the dilation's rows in the blurs' row planes, which
// are idle until then. The dilated red and green, in the blur's scale, go back into their own
// layer planes as half floats (the dilation's rows have read them by then): the stage keeps
// three buffers for a frame, the layer planes, the light and the blurs' rows.
//
// A half float holds at most 65504, below 2^(slope - 1) for the steepest slopes the power
// gives: the mask's blur input is kept 2^-shift of its scale (`shift` a whole number, so the
// scaling is exact and the blur, being linear, carries it through), and its column pass adds
// the shift back on the way out. Every level of the scale then stays a normal half float, whose
// rounding moves a level by less than 2^-12 / (ln 2 slope).
#define HALATION_MASK_R HALATION_PLANE(3)
#define HALATION_MASK_G HALATION_PLANE(4)
#define HALATION_MASK_B HALATION_PLANE(6)

// Red and green into the blur's scale, 2^-shift of it.
TSRN_INLINE float16 halation_to_blur(float16 v, float slope, float shift) {
  return halation_exp2(v * slope - (1.0f + shift));
}
// Back from it (the division-free log2 of HalationMath.cl).
TSRN_INLINE float16 halation_from_blur(float16 x, float slope, float shift) {
  return (halation_log2(x) + (1.0f + shift)) / slope;
}

TSRN_INLINE float16 halation_smoothstep16(float a, float b, float16 x) {
  if (!(b > a)) return step((float16)(a), x);
  const float16 t = clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The working pass into planes: the softened frame (the frame read bicubically) into layer
// planes 0 to 2 unless softened_in_planes is 0 (see the layer pass), the contrast of the
// bilinear resample into the light (red and green in the first blur's scale, float; blue into
// layer plane 5) and the mask's red, green and blue into their layer planes (HALATION_MASK_R,
// _G, _B). `size` is the working size; layer plane k lies at HALATION_PLANE(k).
// Each work item takes the strip on HALATION_WORKING_ROWS working rows, which share frame rows:
// at equal sizes each row reads one frame row the row before has not (its own; the row above
// it is the row before's), so four rows read five frame rows instead of eight.
#define HALATION_WORKING_ROWS 4

__kernel void kernel_halation_working_planes(__read_only image2d_t source, int2 size, float low, float high,
                                             __global half* planes, int stride, __global float* light,
                                             float2 slope, int softened_in_planes) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y0 = HALATION_WORKING_ROWS * (int)get_global_id(1);
  if (x0 >= size.x || y0 >= size.y) return;
  const float lo = clamp(low, 0.0f, 1.0f), hi = clamp(high, 0.0f, 1.0f);
  const size_t plane = (size_t)stride * (size_t)size.y;
  float r[4][HALATION_STRIP], c[4][HALATION_STRIP], ir[3][HALATION_STRIP];
  float rows[HALATION_ROW_SLOTS][4][HALATION_RUN];
  int tags[HALATION_ROW_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
  for (int y = y0; y < min(y0 + HALATION_WORKING_ROWS, size.y); ++y) {
    halation_read_frame(source, size, x0, y, 1, r, c, ir, rows, tags);
    const size_t at = (size_t)y * (size_t)stride + (size_t)x0;
    const int mask_planes[3] = {HALATION_MASK_R, HALATION_MASK_G, HALATION_MASK_B};
    for (int ch = 0; ch < 3; ++ch) {
      if (softened_in_planes) vstore_half16(vload16(0, ir[ch]), 0, planes + HALATION_PLANE(ch) * plane + at);
      vstore_half16(1.0f - halation_smoothstep16(lo, hi, vload16(0, c[ch])), 0, planes + mask_planes[ch] * plane + at);
    }
    const float16 light_r = halation_smoothstep16(low, 1.0f, vload16(0, r[0]));
    const float16 light_g = halation_smoothstep16(low, 1.0f, vload16(0, r[1]));
    vstore16(halation_to_blur(light_r, slope.x, 0.0f), 0, light + at);
    vstore16(halation_to_blur(light_g, slope.y, 0.0f), 0, light + plane + at);
    vstore_half16(halation_smoothstep16(low, 1.0f, vload16(0, r[2])), 0, planes + HALATION_PLANE(5) * plane + at);
  }
}

// The dilation's rows from the mask's layer planes (red, green, blue) into half planes. Windows
// inside the row are read a vector per shift, those that reach past an edge texel by texel.
__kernel void kernel_halation_dilate_rows_planes(__global const half* planes, __global half* dilated, int stride,
                                                 int2 dim, int size) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y, at = (size_t)y * (size_t)stride;
  const int mask_planes[3] = {HALATION_MASK_R, HALATION_MASK_G, HALATION_MASK_B};
  const int n = HALATION_STRIP + 2 * size;
  const bool inside = x0 - size >= 0 && x0 - size + n <= dim.x;
  float l[HALATION_DILATE_LINE];
  for (int ch = 0; ch < 3; ++ch) {
    __global const half* row = planes + mask_planes[ch] * plane + at;
    float16 v;
    if (inside) {
      // Each shift of the window one vector load from the row (a line stored in private memory
      // and read back at every offset costs the device more than the loads).
      v = vload_half16(0, row + x0 - size);
      for (int k = 1; k <= 2 * size; ++k) v = fmax(v, vload_half16(0, row + x0 - size + k));
    } else {
      for (int k = 0; k < n; ++k) l[k] = vload_half(clamp(x0 - size + k, 0, dim.x - 1), row);
      v = vload16(0, l);
      for (int k = 1; k <= 2 * size; ++k) v = fmax(v, vload16(0, l + k));
    }
    vstore_half16(v, 0, dilated + ch * plane + at + x0);
  }
}

// The dilation's columns: red and green into the first blur's scale (2^-shift of it) back into
// the mask's red and green planes, blue into the mask's blue plane. Each work item takes the
// strip on HALATION_COLUMN_ROWS rows, whose windows share all but one row each: a running
// maximum of the rows the window gains would need the rows it loses, so each row's window is
// taken anew from the vectors loaded once for all of them.
#define HALATION_COLUMN_ROWS 4

__kernel void kernel_halation_dilate_columns_planes(__global const half* dilated, int stride, int2 dim, int size,
                                                    __global half* planes, float2 slope, float shift) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y0 = HALATION_COLUMN_ROWS * (int)get_global_id(1);
  if (x0 >= dim.x || y0 >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y;
  const int n = min(HALATION_COLUMN_ROWS, dim.y - y0);
  // Rows lo .. hi lie in every row's window (none when the windows are narrower than the rows
  // a work item takes).
  const int lo = y0 + HALATION_COLUMN_ROWS - 1 - size, hi = y0 + size;
  float16 v[3][HALATION_COLUMN_ROWS];
  for (int ch = 0; ch < 3; ++ch) {
    __global const half* p = dilated + ch * plane + x0;
    if (lo > hi) {
      for (int r = 0; r < n; ++r) {
        float16 m = vload_half16(0, p + (size_t)clamp(y0 + r - size, 0, dim.y - 1) * stride);
        for (int k = y0 + r - size + 1; k <= y0 + r + size; ++k)
          m = fmax(m, vload_half16(0, p + (size_t)clamp(k, 0, dim.y - 1) * stride));
        v[ch][r] = m;
      }
      continue;
    }
    float16 shared = vload_half16(0, p + (size_t)clamp(lo, 0, dim.y - 1) * stride);
    for (int k = lo + 1; k <= hi; ++k) shared = fmax(shared, vload_half16(0, p + (size_t)clamp(k, 0, dim.y - 1) * stride));
    for (int r = 0; r < n; ++r) {
      // The window of row y0 + r, y0 + r - size .. y0 + r + size: the shared rows and those
      // either side of them.
      float16 m = shared;
      for (int k = y0 + r - size; k < lo; ++k) m = fmax(m, vload_half16(0, p + (size_t)clamp(k, 0, dim.y - 1) * stride));
      for (int k = hi + 1; k <= y0 + r + size; ++k)
        m = fmax(m, vload_half16(0, p + (size_t)clamp(k, 0, dim.y - 1) * stride));
      v[ch][r] = m;
    }
  }
  for (int r = 0; r < n; ++r) {
    const size_t at = (size_t)(y0 + r) * (size_t)stride + (size_t)x0;
    vstore_half16(halation_to_blur(v[0][r], slope.x, shift), 0, planes + HALATION_MASK_R * plane + at);
    vstore_half16(halation_to_blur(v[1][r], slope.y, shift), 0, planes + HALATION_MASK_G * plane + at);
    vstore_half16(v[2][r], 0, planes + HALATION_MASK_B * plane + at);
  }
}

// The blur's rows: two float planes, each with its own Gaussian list (odd lengths up to
// 2 HALATION_BLUR_MAX_REACH + 1), reads past the edges clamped to them.
#define HALATION_BLUR_MAX_REACH 40
#define HALATION_BLUR_LINE (HALATION_STRIP + 2 * HALATION_BLUR_MAX_REACH)

TSRN_INLINE float16 halation_line_sum(const float* l, __global const float* weights, int count) {
  float16 sum = (float16)(0.0f);
  for (int i = 0; i < count; ++i) sum += vload16(0, l + i) * weights[i];
  return sum;
}

// One row's sum over a strip, from float rows (halation_row_sum) or half-float rows whose taps
// are converted as they are loaded (halation_half_row_sum): whole vector loads inside the row, a
// private line with the reads clamped to the edges near them.
#define HALATION_ROW_SUM(name, T, LOAD16, LOAD1)                                                          \
  TSRN_INLINE float16 name(__global const T* row, int x0, int width, __global const float* weights,      \
                           int count) {                                                                   \
    const int reach = count / 2;                                                                          \
    if (x0 - reach >= 0 && x0 + HALATION_STRIP + reach <= width) {                                        \
      float16 sum = (float16)(0.0f);                                                                      \
      for (int i = 0; i < count; ++i) sum += LOAD16(row + x0 - reach + i) * weights[i];                   \
      return sum;                                                                                         \
    }                                                                                                     \
    float l[HALATION_BLUR_LINE];                                                                          \
    for (int k = 0; k < HALATION_STRIP + 2 * reach; ++k) l[k] = LOAD1(row, clamp(x0 - reach + k, 0, width - 1)); \
    return halation_line_sum(l, weights, count);                                                          \
  }
#define HALATION_FLOAT16_AT(p) vload16(0, p)
#define HALATION_FLOAT_AT(row, i) row[i]
#define HALATION_HALF16_AT(p) vload_half16(0, p)
#define HALATION_HALF_AT(row, i) vload_half(i, row)
HALATION_ROW_SUM(halation_row_sum, float, HALATION_FLOAT16_AT, HALATION_FLOAT_AT)
HALATION_ROW_SUM(halation_half_row_sum, half, HALATION_HALF16_AT, HALATION_HALF_AT)

__kernel void kernel_halation_blur_rows(__global const float* from, __global float* to, int stride, int2 dim,
                                        __global const float* w0, __global const float* w1, int2 counts) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y, at = (size_t)y * (size_t)stride;
  vstore16(halation_row_sum(from + at, x0, dim.x, w0, counts.x), 0, to + at + x0);
  vstore16(halation_row_sum(from + plane + at, x0, dim.x, w1, counts.y), 0, to + plane + at + x0);
}

// The mask's blur rows, from its red and green layer planes (HALATION_MASK_R, _G).
__kernel void kernel_halation_blur_rows_mask(__global const half* planes, __global float* to, int stride, int2 dim,
                                             __global const float* w0, __global const float* w1, int2 counts) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y, at = (size_t)y * (size_t)stride;
  vstore16(halation_half_row_sum(planes + HALATION_MASK_R * plane + at, x0, dim.x, w0, counts.x), 0, to + at + x0);
  vstore16(halation_half_row_sum(planes + HALATION_MASK_G * plane + at, x0, dim.x, w1, counts.y), 0,
           to + plane + at + x0);
}

TSRN_INLINE float16 halation_column_sum(__global const float* plane, int stride, int x0, int y, int height,
                                        __global const float* weights, int count) {
  const int reach = count / 2;
  float16 sum = (float16)(0.0f);
  for (int i = 0; i < count; ++i)
    sum += vload16(0, plane + (size_t)clamp(y - reach + i, 0, height - 1) * stride + x0) * weights[i];
  return sum;
}

// The blur's columns and the way back from its scale (`slope`, the input 2^-shift of it). What
// becomes of the result:
// HALATION_TO_MASK, the mask's luminance with the mask's blue (HALATION_MASK_B, the plane it
// is written to: each texel is read before it is written) into layer plane 6;
// HALATION_TO_NEXT, the light in the second blur's scale (`next`) into float planes;
// HALATION_TO_LAYER, the light into layer planes 3 and 4.
#define HALATION_TO_MASK 0
#define HALATION_TO_NEXT 1
#define HALATION_TO_LAYER 2

__kernel void kernel_halation_blur_columns(__global const float* from, int stride, int2 dim,
                                           __global const float* w0, __global const float* w1, int2 counts,
                                           float2 slope, int target, float2 next, __global float* to,
                                           __global half* planes, float shift) {
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= dim.x || y >= dim.y) return;
  const size_t plane = (size_t)stride * (size_t)dim.y, at = (size_t)y * (size_t)stride + (size_t)x0;
  const float16 r =
      halation_from_blur(halation_column_sum(from, stride, x0, y, dim.y, w0, counts.x), slope.x, shift);
  const float16 g =
      halation_from_blur(halation_column_sum(from + plane, stride, x0, y, dim.y, w1, counts.y), slope.y, shift);
  if (target == HALATION_TO_MASK) {
    const float16 b = vload_half16(0, planes + HALATION_MASK_B * plane + at);
    vstore_half16(0.299f * r + 0.587f * g + 0.114f * b, 0, planes + HALATION_PLANE(6) * plane + at);
  } else if (target == HALATION_TO_NEXT) {
    vstore16(halation_to_blur(r, next.x, 0.0f), 0, to + at);
    vstore16(halation_to_blur(g, next.y, 0.0f), 0, to + plane + at);
  } else {
    vstore_half16(r, 0, planes + HALATION_PLANE(3) * plane + at);
    vstore_half16(g, 0, planes + HALATION_PLANE(4) * plane + at);
  }
}
