// One pass of the fast blur: merged taps read bilinearly at fractional offsets around each
// texel (weights[0] is the centre half-weight, read at +0 and -0), along one axis.
//
// Each work item computes a strip of CONVOLVE2_STRIP texels along the pass direction. The
// bilinear reads of the whole strip touch one run of texels on two lines (the -0.1 shift of the
// library's bilinear read mixes in a tenth of the previous line), so the run is read once into
// a private line and every tap interpolates from it: about 3 image reads per texel instead of
// 4 per tap and side. The taps then run on CONVOLVE2_STRIP float lanes, one texel of the strip
// per lane. The host dispatches ceil(size / CONVOLVE2_STRIP) work items along the direction.
#include "framework/shaders/shared/ConvolveTaps.cl"

#define CONVOLVE2_STRIP 16
// The private line holds the strip and 36 texels either side: Gaussian lists of every working
// radius (17 merged taps reach 33 texels, plus one beyond for the bilinear read and one before
// for the shift). Longer lists (the B-spline kind above a working radius of about 9) read
// through the filter tap by tap instead. The line lives on the work item's stack; CPU devices
// keep one per work item of a group, so it stays small.
#define CONVOLVE2_REACH 36
#define CONVOLVE2_LINE (CONVOLVE2_STRIP + 2 * CONVOLVE2_REACH)

// One tap of sixteen neighbouring texels of a line held one array per channel: the line read
// bilinearly at c + d, lane by lane as the one-texel form reads it. Where every lane reads the
// texel after the previous lane's (all but the strips near the ends of a line), the reads are
// two vectors per channel; elsewhere lane by lane. Always inlined: as a call, PoCL passes the
// four sixteen-lane results through memory and the call costs a fifth of the pass.
TSRN_INLINE __attribute__((always_inline)) void convolve2_tap(const float* lr, const float* lg, const float* lb, const float* la, float16 c, float d,
                               float hi, int base, int count, float16* r, float16* g, float16* b, float16* a) {
  float16 f;
  int16 k;
  // Clamped to the line: a list reaching further than the line holds reads its ends.
  if (convolve_tap_at(c, d, hi, base, count, &f, &k)) {
    const int k0 = k.s0;
    *r = mix(vload16(0, lr + k0), vload16(0, lr + k0 + 1), f);
    *g = mix(vload16(0, lg + k0), vload16(0, lg + k0 + 1), f);
    *b = mix(vload16(0, lb + k0), vload16(0, lb + k0 + 1), f);
    *a = mix(vload16(0, la + k0), vload16(0, la + k0 + 1), f);
    return;
  }
  int ki[CONVOLVE2_STRIP];
  float t0[CONVOLVE2_STRIP], t1[CONVOLVE2_STRIP], t2[CONVOLVE2_STRIP], t3[CONVOLVE2_STRIP];
  float t4[CONVOLVE2_STRIP], t5[CONVOLVE2_STRIP], t6[CONVOLVE2_STRIP], t7[CONVOLVE2_STRIP];
  vstore16(k, 0, ki);
  for (int j = 0; j < CONVOLVE2_STRIP; ++j) {
    const int q = ki[j];
    t0[j] = lr[q], t1[j] = lr[q + 1], t2[j] = lg[q], t3[j] = lg[q + 1];
    t4[j] = lb[q], t5[j] = lb[q + 1], t6[j] = la[q], t7[j] = la[q + 1];
  }
  *r = mix(vload16(0, t0), vload16(0, t1), f);
  *g = mix(vload16(0, t2), vload16(0, t3), f);
  *b = mix(vload16(0, t4), vload16(0, t5), f);
  *a = mix(vload16(0, t6), vload16(0, t7), f);
}

// The taps of one strip on a private line held one array per channel (texel k at position
// along0 - reach + k): lane j of the sums is texel along0 + j.
TSRN_INLINE __attribute__((always_inline)) void convolve2_taps(const float* lr, const float* lg, const float* lb,
                                                               const float* la, int along0, int length, int reach,
                                                               __global const float* weights,
                                                               __global const float* offsets, int samples,
                                                               float16* sr, float16* sg, float16* sb, float16* sa) {
  const float hi = (float)(length - 1);
  const int count = CONVOLVE2_STRIP + 2 * reach;
  // Lane j computes texel along0 + j with the arithmetic of one texel: each tap is read
  // bilinearly at c + d and c - d (a tap that would leave the image reads the centre), shifted
  // by the library's tenth of a texel.
  const float16 c = (float)along0 + tsrn_lanes16();
  const int base = along0 - reach;
  float16 r = (float16)(0.0f), g = (float16)(0.0f), b = (float16)(0.0f), al = (float16)(0.0f);
  for (int i = 0; i < samples; ++i) {
    float16 r0, g0, b0, a0, r1, g1, b1, a1;
    convolve2_tap(lr, lg, lb, la, c, offsets[i], hi, base, count, &r0, &g0, &b0, &a0);
    convolve2_tap(lr, lg, lb, la, c, -offsets[i], hi, base, count, &r1, &g1, &b1, &a1);
    const float w = weights[i];
    r += w * (r0 + r1);
    g += w * (g0 + g1);
    b += w * (b0 + b1);
    al += w * (a0 + a1);
  }
  *sr = r, *sg = g, *sb = b, *sa = al;
}

// The sums of one strip read from a private line: lane j of the sums is texel along0 + j.
// Lists reaching beyond CONVOLVE2_REACH are the caller's to handle.
TSRN_INLINE __attribute__((always_inline)) void convolve2_strip(__read_only image2d_t inTexture, bool horizontal,
                                                                int along0, int across, int length, int reach,
                                                                __global const float* weights,
                                                                __global const float* offsets, int samples,
                                                                float16* sr, float16* sg, float16* sb, float16* sa) {
  const int previous = max(across - 1, 0);
  // The reads of the input are clamped to its own edges.
  const int in_length = horizontal ? get_image_width(inTexture) : get_image_height(inTexture);
  const int in_across = horizontal ? get_image_height(inTexture) - 1 : get_image_width(inTexture) - 1;
  const float step = (float)across - TSRN_SAMPLE_SHIFT - floor((float)across - TSRN_SAMPLE_SHIFT);

  // The line under the strip, already mixed across: texel k holds position along0 - reach + k,
  // one array per channel so that the taps read sixteen neighbouring texels as one vector.
  float lr[CONVOLVE2_LINE], lg[CONVOLVE2_LINE], lb[CONVOLVE2_LINE], la[CONVOLVE2_LINE];
  const int count = CONVOLVE2_STRIP + 2 * reach;
  for (int k = 0; k < count; ++k) {
    int p = clamp(along0 - reach + k, 0, in_length - 1);
    int2 a = horizontal ? (int2)(p, min(across, in_across)) : (int2)(min(across, in_across), p);
    int2 b = horizontal ? (int2)(p, min(previous, in_across)) : (int2)(min(previous, in_across), p);
    float4 ta = read_imagef(inTexture, a);
    float4 tb = read_imagef(inTexture, b);
    const float4 v = mix(tb, ta, step);
    lr[k] = v.x;
    lg[k] = v.y;
    lb[k] = v.z;
    la[k] = v.w;
  }

  convolve2_taps(lr, lg, lb, la, along0, length, reach, weights, offsets, samples, sr, sg, sb, sa);
}


__kernel void kernel_convolve2_line(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
                                    __global const float* weights, __global const float* offsets,
                                    int samples, float2 direction) {
  int2 size = (int2)(get_image_width(outTexture), get_image_height(outTexture));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  const bool horizontal = direction.x != 0.0f;
  // Position of the strip: along the direction in steps of a strip, across it one line each.
  int2 start = horizontal ? (int2)(gid.x * CONVOLVE2_STRIP, gid.y) : (int2)(gid.x, gid.y * CONVOLVE2_STRIP);
  if (start.x >= size.x || start.y >= size.y) return;
  const int length = horizontal ? size.x : size.y;
  const int along0 = horizontal ? start.x : start.y;
  const int across = horizontal ? start.y : start.x;
  const int reach = convolve_reach(offsets, samples);
  const float hi = (float)(length - 1);
  if (reach > CONVOLVE2_REACH) {
    const float2 axis = horizontal ? (float2)(1.0f, 0.0f) : (float2)(0.0f, 1.0f);
    const int strip = min(CONVOLVE2_STRIP, length - along0);
    for (int j = 0; j < strip; ++j) {
      const int at = along0 + j;
      const float2 c = horizontal ? (float2)((float)at, (float)across) : (float2)((float)across, (float)at);
      float4 sum = (float4)(0.0f);
      for (int i = 0; i < samples; ++i) {
        const float d = offsets[i];
        const float a0 = (float)at + d, a1 = (float)at - d;
        const float2 p0 = (a0 < 0.0f || a0 > hi) ? c : c + axis * d;
        const float2 p1 = (a1 < 0.0f || a1 > hi) ? c : c - axis * d;
        sum += weights[i] * (tex2D_bilinear(inTexture, p0.x, p0.y) + tex2D_bilinear(inTexture, p1.x, p1.y));
      }
      write_imagef(outTexture, horizontal ? (int2)(at, across) : (int2)(across, at), sum);
    }
    return;
  }

  float16 sr, sg, sb, sa;
  convolve2_strip(inTexture, horizontal, along0, across, length, reach, weights, offsets, samples, &sr, &sg, &sb, &sa);

  float or_[CONVOLVE2_STRIP], og[CONVOLVE2_STRIP], ob[CONVOLVE2_STRIP], oa[CONVOLVE2_STRIP];
  vstore16(sr, 0, or_);
  vstore16(sg, 0, og);
  vstore16(sb, 0, ob);
  vstore16(sa, 0, oa);
  const int strip = min(CONVOLVE2_STRIP, length - along0);
  for (int j = 0; j < strip; ++j) {
    const int at = along0 + j;
    write_imagef(outTexture, horizontal ? (int2)(at, across) : (int2)(across, at), (float4)(or_[j], og[j], ob[j], oa[j]));
  }
}

// The horizontal pass into planes of half floats (one plane per channel, rows "stride" texels
// apart, stride a multiple of CONVOLVE2_STRIP) that kernel_convolve2_columns reads with vector
// loads. Half floats round as the half-float image they replace did. Lists reaching beyond
// CONVOLVE2_REACH take the image passes instead.
//
// Each work item computes a strip on CONVOLVE2_ROWS consecutive rows: the line of a row mixes
// the input row with the previous one, so the rows under the tile are read once each (the
// previous row's texels are kept from the row before) instead of twice.
#define CONVOLVE2_ROWS 4

// Row y of the input under a strip, clamped to the input's edges, one array per channel.
TSRN_INLINE __attribute__((always_inline)) void convolve2_read_row(__read_only image2d_t inTexture, int along0,
                                                                   int reach, int count, int y, float* r, float* g,
                                                                   float* b, float* a) {
  const int in_width = get_image_width(inTexture);
  const int row = min(y, get_image_height(inTexture) - 1);
  for (int k = 0; k < count; ++k) {
    const float4 t = read_imagef(inTexture, (int2)(clamp(along0 - reach + k, 0, in_width - 1), row));
    r[k] = t.x, g[k] = t.y, b[k] = t.z, a[k] = t.w;
  }
}

__kernel void kernel_convolve2_rows(__read_only image2d_t inTexture, __global half* rows, int stride, int width,
                                    int height, __global const float* weights, __global const float* offsets,
                                    int samples) {
  const int along0 = get_global_id(0) * CONVOLVE2_STRIP, y0 = get_global_id(1) * CONVOLVE2_ROWS;
  if (along0 >= width || y0 >= height) return;
  const int reach = convolve_reach(offsets, samples);
  const int count = CONVOLVE2_STRIP + 2 * reach;
  const size_t plane = (size_t)stride * (size_t)height;
  // Two input rows in turn (the row before and the row), and the line mixed from them.
  float raw[2][4][CONVOLVE2_LINE];
  float lr[CONVOLVE2_LINE], lg[CONVOLVE2_LINE], lb[CONVOLVE2_LINE], la[CONVOLVE2_LINE];
  convolve2_read_row(inTexture, along0, reach, count, max(y0 - 1, 0), raw[0][0], raw[0][1], raw[0][2], raw[0][3]);
  const int rows_here = min(CONVOLVE2_ROWS, height - y0);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    const int before = t & 1, now = before ^ 1;
    convolve2_read_row(inTexture, along0, reach, count, y, raw[now][0], raw[now][1], raw[now][2], raw[now][3]);
    const float step = (float)y - TSRN_SAMPLE_SHIFT - floor((float)y - TSRN_SAMPLE_SHIFT);
    for (int k = 0; k < count; ++k) {
      lr[k] = mix(raw[before][0][k], raw[now][0][k], step);
      lg[k] = mix(raw[before][1][k], raw[now][1][k], step);
      lb[k] = mix(raw[before][2][k], raw[now][2][k], step);
      la[k] = mix(raw[before][3][k], raw[now][3][k], step);
    }
    float16 sr, sg, sb, sa;
    convolve2_taps(lr, lg, lb, la, along0, width, reach, weights, offsets, samples, &sr, &sg, &sb, &sa);
    // The mix across with the previous column, on the row sums (see convolve_line_at).
    float pr = 0.0f, pg = 0.0f, pb = 0.0f, pa = 0.0f;
    if (along0 > 0) {
      const float before = (float)(along0 - 1), hi = (float)(width - 1);
      const int base = along0 - reach;
      pr = convolve_line_at(lr, before, hi, base, count, weights, offsets, samples);
      pg = convolve_line_at(lg, before, hi, base, count, weights, offsets, samples);
      pb = convolve_line_at(lb, before, hi, base, count, weights, offsets, samples);
      pa = convolve_line_at(la, before, hi, base, count, weights, offsets, samples);
    }
    // The lanes past the width land in the row's padding.
    const size_t at = (size_t)y * (size_t)stride + (size_t)along0;
    vstore_half16(convolve_mix_across(sr, pr, along0), 0, rows + at);
    vstore_half16(convolve_mix_across(sg, pg, along0), 0, rows + plane + at);
    vstore_half16(convolve_mix_across(sb, pb, along0), 0, rows + 2 * plane + at);
    vstore_half16(convolve_mix_across(sa, pa, along0), 0, rows + 3 * plane + at);
  }
}

// The vertical pass from the planes of kernel_convolve2_rows (which carry the mix across with
// the previous column already): sixteen columns per work item, one output row. Every column
// shares the row positions and fractions of a tap, so each tap is two vector loads per channel.
#define CONVOLVE2_COLUMN_TAP(P, S)                                                            \
  {                                                                                           \
    __global const half* q = rows + (P) * plane;                                              \
    S += w * mix(vload_half16(0, q + r0 + x0), vload_half16(0, q + r1 + x0), f);              \
  }

__kernel void kernel_convolve2_columns(__global const half* rows, int stride, __write_only image2d_t outTexture,
                                       __global const float* weights, __global const float* offsets, int samples) {
  const int width = get_image_width(outTexture), height = get_image_height(outTexture);
  const int x0 = get_global_id(0) * CONVOLVE2_STRIP, y = get_global_id(1);
  if (x0 >= width || y >= height) return;
  const size_t plane = (size_t)stride * (size_t)height;
  float16 sr = (float16)(0.0f), sg = (float16)(0.0f), sb = (float16)(0.0f), sa = (float16)(0.0f);
  for (int i = 0; i < 2 * samples; ++i) {
    const float w = weights[i >> 1];
    int row0, row1;
    const float f = convolve_column_tap(offsets, i, y, height, &row0, &row1);
    const size_t r0 = (size_t)row0 * (size_t)stride, r1 = (size_t)row1 * (size_t)stride;
    CONVOLVE2_COLUMN_TAP(0, sr)
    CONVOLVE2_COLUMN_TAP(1, sg)
    CONVOLVE2_COLUMN_TAP(2, sb)
    CONVOLVE2_COLUMN_TAP(3, sa)
  }
  float tr[CONVOLVE2_STRIP], tg[CONVOLVE2_STRIP], tb[CONVOLVE2_STRIP], ta[CONVOLVE2_STRIP];
  vstore16(sr, 0, tr);
  vstore16(sg, 0, tg);
  vstore16(sb, 0, tb);
  vstore16(sa, 0, ta);
  const int strip = min(CONVOLVE2_STRIP, width - x0);
  for (int j = 0; j < strip; ++j) write_imagef(outTexture, (int2)(x0 + j, y), (float4)(tr[j], tg[j], tb[j], ta[j]));
}

// The same blur on one plane of floats in a buffer (rows "stride" floats apart, stride a
// multiple of CONVOLVE2_STRIP, the lanes past the width landing in the padding): no image
// functions, so the line and the taps are plain loads. The results equal the image passes' on
// that one channel, but the rows between the passes stay in full floats.

// One tap of sixteen neighbouring texels of a line: the one-channel convolve2_tap.
TSRN_INLINE __attribute__((always_inline)) float16 convolve1_tap(const float* line, float16 c, float d, float hi,
                                                                 int base, int count) {
  float16 f;
  int16 k;
  if (convolve_tap_at(c, d, hi, base, count, &f, &k))
    return mix(vload16(0, line + k.s0), vload16(0, line + k.s0 + 1), f);
  int ki[CONVOLVE2_STRIP];
  float t0[CONVOLVE2_STRIP], t1[CONVOLVE2_STRIP];
  vstore16(k, 0, ki);
  for (int j = 0; j < CONVOLVE2_STRIP; ++j) t0[j] = line[ki[j]], t1[j] = line[ki[j] + 1];
  return mix(vload16(0, t0), vload16(0, t1), f);
}

// The horizontal pass: the line under a strip mixed across with the previous row (the tenth of
// the bilinear read's shift), then the taps. Lists reaching beyond CONVOLVE2_REACH are the
// host's to route to the image passes. Strips whose line lies inside the row load it as
// vectors, and strips whose taps all stay inside the row read each tap as two weights on fixed
// neighbours (convolve_fixed_taps), which is the bilinear read at integer positions.
// The private line of kernel_convolve1_rows, whole vectors of it.
#define CONVOLVE1_LINE ((CONVOLVE2_LINE + CONVOLVE2_STRIP - 1) / CONVOLVE2_STRIP * CONVOLVE2_STRIP)

// Rows of a strip each work item of kernel_convolve1_rows computes, one after the other: the
// taps as fixed neighbours are worked out once for them.
#define CONVOLVE1_ROWS 4

__kernel void kernel_convolve1_rows(__global const float* in, int stride, __global float* out, int width, int height,
                                    __global const float* weights, __global const float* offsets, int samples) {
  const int along0 = get_global_id(0) * CONVOLVE2_STRIP, y0 = get_global_id(1) * CONVOLVE1_ROWS;
  if (along0 >= width || y0 >= height) return;
  const int reach = convolve_reach(offsets, samples);
  const int count = CONVOLVE2_STRIP + 2 * reach;
  const int base = along0 - reach;
  // The line in whole vectors.
  const int loaded = (count + CONVOLVE2_STRIP - 1) / CONVOLVE2_STRIP * CONVOLVE2_STRIP;
  const bool vectors = base >= 0 && base + loaded <= width;
  const bool fixed = base >= 0 && along0 + CONVOLVE2_STRIP - 1 + reach <= width - 1 && 2 * samples <= CONVOLVE_TAPS;
  int k[CONVOLVE_TAPS];
  float wa[CONVOLVE_TAPS], wb[CONVOLVE_TAPS];
  const int n = fixed ? convolve_fixed_taps(weights, offsets, samples, k, wa, wb) : 0;
  const float16 c = (float)along0 + tsrn_lanes16();
  const float hi = (float)(width - 1);
  const int rows_here = min(CONVOLVE1_ROWS, height - y0);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    const float step = (float)y - TSRN_SAMPLE_SHIFT - floor((float)y - TSRN_SAMPLE_SHIFT);
    __global const float* row = in + (size_t)y * (size_t)stride;
    __global const float* previous = in + (size_t)max(y - 1, 0) * (size_t)stride;
    float line[CONVOLVE1_LINE];
    if (vectors) {
      for (int q = 0; q < loaded; q += CONVOLVE2_STRIP)
        vstore16(mix(vload16(0, previous + base + q), vload16(0, row + base + q), step), 0, line + q);
    } else {
      for (int q = 0; q < count; ++q) {
        const int p = clamp(base + q, 0, width - 1);
        line[q] = mix(previous[p], row[p], step);
      }
    }
    float16 s = (float16)(0.0f);
    float before;
    if (fixed) {
      for (int i = 0; i < n; ++i) {
        const int at = reach + k[i];
        s += wa[i] * vload16(0, line + at) + wb[i] * vload16(0, line + at + 1);
      }
      before = convolve_line_fixed(line, reach - 1, k, wa, wb, n);
    } else {
      for (int i = 0; i < samples; ++i)
        s += weights[i] * (convolve1_tap(line, c, offsets[i], hi, base, count) +
                           convolve1_tap(line, c, -offsets[i], hi, base, count));
      // The mix across with the previous column, on the row sums (see convolve_line_at).
      before = along0 > 0 ? convolve_line_at(line, (float)(along0 - 1), hi, base, count, weights, offsets, samples)
                          : 0.0f;
    }
    vstore16(convolve_mix_across(s, before, along0), 0, out + (size_t)y * (size_t)stride + (size_t)along0);
  }
}

// Rows of a strip each work item of kernel_convolve1_columns computes, one after the other: the
// rows under the taps of a row are nearly those of the row before, still in the first-level
// cache.
#define CONVOLVE1_COLUMN_ROWS 4

// The vertical pass: sixteen columns per work item with vector loads (the rows carry the mix
// across with the previous column already); rows whose taps all stay inside the image read
// fixed neighbours.
__kernel void kernel_convolve1_columns(__global const float* in, int stride, __global float* out, int width,
                                       int height, __global const float* weights, __global const float* offsets,
                                       int samples) {
  const int x0 = get_global_id(0) * CONVOLVE2_STRIP, y0 = get_global_id(1) * CONVOLVE1_COLUMN_ROWS;
  if (x0 >= width || y0 >= height) return;
  const int reach = convolve_reach(offsets, samples);
  int k[CONVOLVE_TAPS];
  float wa[CONVOLVE_TAPS], wb[CONVOLVE_TAPS];
  const int n = 2 * samples <= CONVOLVE_TAPS ? convolve_fixed_taps(weights, offsets, samples, k, wa, wb) : 0;
  const int rows_here = min(CONVOLVE1_COLUMN_ROWS, height - y0);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    float16 s = (float16)(0.0f);
    const bool fixed = n > 0 && y >= reach && y + reach <= height - 1;
    for (int i = 0; fixed && i < n; ++i) {
      __global const float* q0 = in + (size_t)(y + k[i]) * (size_t)stride + (size_t)x0;
      s += wa[i] * vload16(0, q0) + wb[i] * vload16(0, q0 + stride);
    }
    for (int i = 0; !fixed && i < 2 * samples; ++i) {
      const float w = weights[i >> 1];
      int row0, row1;
      const float f = convolve_column_tap(offsets, i, y, height, &row0, &row1);
      s += w * mix(vload16(0, in + (size_t)row0 * (size_t)stride + (size_t)x0),
                   vload16(0, in + (size_t)row1 * (size_t)stride + (size_t)x0), f);
    }
    vstore16(s, 0, out + (size_t)y * (size_t)stride + (size_t)x0);
  }
}

// The enlargement back from the working size: kernel_bilinear's reads, TSRN_STRIP texels of a
// row per work item through sampled_color_strip, which reads the two source rows under a strip
// once instead of four texels per destination texel. Source and destination differ in size.
__kernel void kernel_convolve2_enlarge(__read_only image2d_t source, __write_only image2d_t destination) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float4 out[TSRN_STRIP];
  sampled_color_strip(source, size, x0, y, out);
  const int n = min(TSRN_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j) write_imagef(destination, (int2)(x0 + j, y), out[j]);
}
