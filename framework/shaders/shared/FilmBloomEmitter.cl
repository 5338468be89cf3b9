// The bloom's emitter on planes of half floats in buffers (one plane per channel, rows "stride"
// texels apart, stride a multiple of EMITTER_STRIP, the lanes past the width landing in the
// padding; the rows between the blur's passes are kept strip by strip, see
// kernel_bloomEmitterRows): the threshold reads the frame once into the planes, the narrow blur
// runs plane to plane, and its vertical pass ends in the brightness and the inverse mask and
// writes the lights. On CPU devices every image read or write is a call per texel with a format
// dispatch; between the passes the planes are plain vector loads and stores. Only the colour is
// blurred: the glow downstream uses the colour of the lights, whose alpha is the frame's. The
// planes round to half floats where the image passes they stand for keep half-float textures
// and rows (the thresholded lights, the rows between the blur's passes); the sums are floats.
//
// The stage's glow blur runs the same two passes on the masked lights at its working size
// (kernel_bloomEmitterRows, then kernel_bloomPlaneColumns without the brightness).
//
// The blur is the fast blur's (Convolve2.cl): merged taps read bilinearly at fractional offsets
// around each texel with the tenth-of-a-texel shift of the library's bilinear read, a tap that
// would leave the image reading the centre, the mix across with the previous line applied to
// the line and the mix with the previous column to the row sums (both in the rows pass). The host runs these passes only for lists that fit
// the private line (FastBlur::plane_ready()).
#include "gpu/kernels/common.cl"
#include "framework/shaders/shared/ConvolveTaps.cl"

#define EMITTER_STRIP 16
// The private line of the rows pass: a strip and the 36 texels either side that the plane
// passes allow (CONVOLVE2_REACH), rounded up to whole vectors, as it is loaded sixteen texels
// at a time.
#define EMITTER_LINE 96

// Pixels whose luma reaches `upper` keep their colour; the others are scaled by 1 - falloff
// (kernel_glowUpperThreshold's formula). Planes 0-2 take the colour; `fourth` (a plane of the
// same shape) takes the alpha where `fourth_kind` is 1, the luminance where it is 2 (what the
// edge detector's kernel_edges_luma would read back from the frame: the stage reads the frame
// once for both), nothing where it is 0. The frame is of the planes' size; each work item reads
// a strip of a row.
__kernel void kernel_bloomEmitterThreshold(__read_only image2d_t source, __global half* planes, int stride,
                                           int width, int height, float upper, float falloff,
                                           __global float* fourth, int fourth_kind) {
  const int x0 = get_global_id(0) * EMITTER_STRIP, y = get_global_id(1);
  if (x0 >= width || y >= height) return;
  float r[EMITTER_STRIP], g[EMITTER_STRIP], b[EMITTER_STRIP], a[EMITTER_STRIP];
  for (int j = 0; j < EMITTER_STRIP; ++j) {
    const float4 t = read_imagef(source, (int2)(min(x0 + j, width - 1), y));
    r[j] = t.x, g[j] = t.y, b[j] = t.z;
    a[j] = fourth_kind == 2 ? lum(t.xyz) : t.w;
  }
  const float16 vr = vload16(0, r), vg = vload16(0, g), vb = vload16(0, b);
  const float16 luma = 0.299f * vr + 0.587f * vg + 0.114f * vb;
  const float16 c = clamp(step((float16)(upper), luma), 0.0f, 1.0f);
  const float16 k = mix(clamp(4.0f * c, 0.0f, 1.0f), (float16)(1.0f), 1.0f - falloff);
  const size_t plane = (size_t)stride * (size_t)height, at = (size_t)y * (size_t)stride + (size_t)x0;
  vstore_half16(vr * k, 0, planes + at);
  vstore_half16(vg * k, 0, planes + plane + at);
  vstore_half16(vb * k, 0, planes + 2 * plane + at);
  if (fourth_kind != 0) vstore16(vload16(0, a), 0, fourth + at);
}

// The colour planes shrunk (or copied, at equal sizes) into a texture for the wide blur: each
// texel is the bilinear read at its resample coordinate, as the fast blur's own shrink reads
// the lights (the tenth-texel shift, clamped edges). Only the colour of the wide blur is read,
// so its alpha is left at one.
__kernel void kernel_bloomEmitterShrink(__global const half* planes, int stride, int width, int height,
                                        __write_only image2d_t destination) {
  const int2 size = get_image_dim(destination);
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const size_t plane = (size_t)stride * (size_t)height;
  float4 out;
  if (size.x == width && size.y == height) {
    const size_t at = (size_t)gid.y * (size_t)stride + (size_t)gid.x;
    out = (float4)(vload_half(0, planes + at), vload_half(0, planes + plane + at), vload_half(0, planes + 2 * plane + at), 1.0f);
  } else {
    const float2 p = tsrn_resample_coord((int2)(width, height), size, gid) - TSRN_SAMPLE_SHIFT;
    const float2 f = floor(p);
    const float a = p.x - f.x, b = p.y - f.y;
    const int xa = clamp((int)f.x, 0, width - 1), xb = clamp((int)f.x + 1, 0, width - 1);
    const size_t ya = (size_t)clamp((int)f.y, 0, height - 1) * (size_t)stride;
    const size_t yb = (size_t)clamp((int)f.y + 1, 0, height - 1) * (size_t)stride;
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int ch = 0; ch < 3; ++ch) {
      __global const half* q = planes + ch * plane;
      v[ch] = (1.0f - a) * (1.0f - b) * vload_half(ya + xa, q) + a * (1.0f - b) * vload_half(ya + xb, q) + (1.0f - a) * b * vload_half(yb + xa, q) +
              a * b * vload_half(yb + xb, q);
    }
    out = (float4)(v[0], v[1], v[2], v[3]);
  }
  write_imagef(destination, gid, out);
}

// One tap of sixteen neighbouring texels of the three lines (convolve2_tap without alpha).
TSRN_INLINE __attribute__((always_inline)) void emitter_tap(const float* lr, const float* lg, const float* lb,
                                                            float16 c, float d, float hi, int base, int count,
                                                            float16* r, float16* g, float16* b) {
  float16 f;
  int16 k;
  if (convolve_tap_at(c, d, hi, base, count, &f, &k)) {
    const int k0 = k.s0;
    *r = mix(vload16(0, lr + k0), vload16(0, lr + k0 + 1), f);
    *g = mix(vload16(0, lg + k0), vload16(0, lg + k0 + 1), f);
    *b = mix(vload16(0, lb + k0), vload16(0, lb + k0 + 1), f);
    return;
  }
  int ki[EMITTER_STRIP];
  float t0[EMITTER_STRIP], t1[EMITTER_STRIP], t2[EMITTER_STRIP], t3[EMITTER_STRIP], t4[EMITTER_STRIP],
      t5[EMITTER_STRIP];
  vstore16(k, 0, ki);
  for (int j = 0; j < EMITTER_STRIP; ++j) {
    const int q = ki[j];
    t0[j] = lr[q], t1[j] = lr[q + 1], t2[j] = lg[q], t3[j] = lg[q + 1], t4[j] = lb[q], t5[j] = lb[q + 1];
  }
  *r = mix(vload16(0, t0), vload16(0, t1), f);
  *g = mix(vload16(0, t2), vload16(0, t3), f);
  *b = mix(vload16(0, t4), vload16(0, t5), f);
}

// The line of one channel under a strip: row y mixed with the row before by the bilinear
// read's step, texel k at position base + k clamped to the row. Strips whose whole line lies
// inside the row load it as vectors.
TSRN_INLINE __attribute__((always_inline)) void emitter_line(__global const half* row,
                                                             __global const half* previous, int base, int count,
                                                             int width, float step, float* line) {
  if (base >= 0 && base + EMITTER_LINE <= width) {
    for (int k = 0; k < EMITTER_LINE; k += EMITTER_STRIP)
      vstore16(mix(vload_half16(0, previous + base + k), vload_half16(0, row + base + k), step), 0, line + k);
    return;
  }
  for (int k = 0; k < count; ++k) {
    const int p = clamp(base + k, 0, width - 1);
    line[k] = mix(vload_half(p, previous), vload_half(p, row), step);
  }
}

// The horizontal pass of the narrow blur: the colour planes into the rows planes, a strip of
// EMITTER_ROWS rows per work item (the taps as fixed neighbours worked out once for them). The
// rows planes hold each strip's sixteen columns as one run down the image (texel x, y of a
// channel at x / 16 * 16 * height + y * 16 + x % 16): the columns pass walks a strip's rows
// through consecutive memory instead of one page per row.
#define EMITTER_ROWS 4

__kernel void kernel_bloomEmitterRows(__global const half* planes, int stride, __global half* rows, int width,
                                      int height, __global const float* weights, __global const float* offsets,
                                      int samples) {
  const int along0 = get_global_id(0) * EMITTER_STRIP, y0 = get_global_id(1) * EMITTER_ROWS;
  if (along0 >= width || y0 >= height) return;
  const int reach = convolve_reach(offsets, samples);
  const int count = EMITTER_STRIP + 2 * reach, base = along0 - reach;
  const size_t plane = (size_t)stride * (size_t)height;
  // No tap of the strip leaves the row: every lane reads the same neighbours of its own.
  const bool fixed = base >= 0 && along0 + EMITTER_STRIP - 1 + reach <= width - 1 && 2 * samples <= CONVOLVE_TAPS;
  int k[CONVOLVE_TAPS];
  float wa[CONVOLVE_TAPS], wb[CONVOLVE_TAPS];
  const int n = fixed ? convolve_fixed_taps(weights, offsets, samples, k, wa, wb) : 0;
  const float16 c = (float)along0 + tsrn_lanes16();
  const float hi = (float)(width - 1);
  const int rows_here = min(EMITTER_ROWS, height - y0);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    const float step = (float)y - TSRN_SAMPLE_SHIFT - floor((float)y - TSRN_SAMPLE_SHIFT);
    const size_t now = (size_t)y * (size_t)stride, before = (size_t)max(y - 1, 0) * (size_t)stride;
    float lr[EMITTER_LINE], lg[EMITTER_LINE], lb[EMITTER_LINE];
    emitter_line(planes + now, planes + before, base, count, width, step, lr);
    emitter_line(planes + plane + now, planes + plane + before, base, count, width, step, lg);
    emitter_line(planes + 2 * plane + now, planes + 2 * plane + before, base, count, width, step, lb);

    float16 sr = (float16)(0.0f), sg = (float16)(0.0f), sb = (float16)(0.0f);
    // The mix across with the previous column (the tenth of the bilinear read's shift along the
    // rows, which the vertical pass would otherwise apply to its sums): the pass is linear, so
    // it is applied here to the row sums, once per row instead of once per tap. The lanes'
    // previous columns are the lanes before them; the first lane's is summed from the line (the
    // strip's own first lane at the left edge, as the clamped read).
    float pr = 0.0f, pg = 0.0f, pb = 0.0f;
    if (fixed) {
      for (int i = 0; i < n; ++i) {
        const int at = reach + k[i];
        sr += wa[i] * vload16(0, lr + at) + wb[i] * vload16(0, lr + at + 1);
        sg += wa[i] * vload16(0, lg + at) + wb[i] * vload16(0, lg + at + 1);
        sb += wa[i] * vload16(0, lb + at) + wb[i] * vload16(0, lb + at + 1);
      }
      pr = convolve_line_fixed(lr, reach - 1, k, wa, wb, n);
      pg = convolve_line_fixed(lg, reach - 1, k, wa, wb, n);
      pb = convolve_line_fixed(lb, reach - 1, k, wa, wb, n);
    } else {
      for (int i = 0; i < samples; ++i) {
        float16 r0, g0, b0, r1, g1, b1;
        emitter_tap(lr, lg, lb, c, offsets[i], hi, base, count, &r0, &g0, &b0);
        emitter_tap(lr, lg, lb, c, -offsets[i], hi, base, count, &r1, &g1, &b1);
        const float w = weights[i];
        sr += w * (r0 + r1);
        sg += w * (g0 + g1);
        sb += w * (b0 + b1);
      }
      if (along0 > 0) {
        const float at0 = (float)(along0 - 1);
        pr = convolve_line_at(lr, at0, hi, base, count, weights, offsets, samples);
        pg = convolve_line_at(lg, at0, hi, base, count, weights, offsets, samples);
        pb = convolve_line_at(lb, at0, hi, base, count, weights, offsets, samples);
      }
    }
    const size_t at = (size_t)along0 * (size_t)height + (size_t)y * EMITTER_STRIP;
    vstore_half16(convolve_mix_across(sr, pr, along0), 0, rows + at);
    vstore_half16(convolve_mix_across(sg, pg, along0), 0, rows + plane + at);
    vstore_half16(convolve_mix_across(sb, pb, along0), 0, rows + 2 * plane + at);
  }
}

// Rows of a strip each work item of kernel_bloomEmitterColumns computes, one after the other:
// the rows under the taps of a row are nearly those of the row before, still in the core's
// first-level cache (read once per row they come from the shared caches instead).
#define EMITTER_COLUMN_ROWS 4

// The vertical pass of a three-plane blur on row y of a strip, from the rows of
// kernel_bloomEmitterRows (which carry the mix across with the previous column already): rows
// whose taps all stay inside the image read fixed neighbours (k, wa, wb, n of
// convolve_fixed_taps), the others clamp.
TSRN_INLINE __attribute__((always_inline)) void plane_blur_column_row(
    __global const half* strip0, size_t plane, int y, int height, __global const float* weights,
    __global const float* offsets, int samples, int reach, const int* k, const float* wa, const float* wb, int n,
    float16* out_r, float16* out_g, float16* out_b) {
  float16 br = (float16)(0.0f), bg = (float16)(0.0f), bb = (float16)(0.0f);
  const int taps = (n == 2 * samples && y >= reach && y + reach <= height - 1) ? 0 : 2 * samples;
  for (int i = 0; taps == 0 && i < n; ++i) {
    const size_t r0 = (size_t)(y + k[i]) * EMITTER_STRIP, r1 = r0 + EMITTER_STRIP;
    br += wa[i] * vload_half16(0, strip0 + r0) + wb[i] * vload_half16(0, strip0 + r1);
    bg += wa[i] * vload_half16(0, strip0 + plane + r0) + wb[i] * vload_half16(0, strip0 + plane + r1);
    bb += wa[i] * vload_half16(0, strip0 + 2 * plane + r0) + wb[i] * vload_half16(0, strip0 + 2 * plane + r1);
  }
  for (int i = 0; i < taps; ++i) {
    const float w = weights[i >> 1];
    int row0, row1;
    const float f = convolve_column_tap(offsets, i, y, height, &row0, &row1);
    const size_t r0 = (size_t)row0 * EMITTER_STRIP, r1 = (size_t)row1 * EMITTER_STRIP;
    br += w * mix(vload_half16(0, strip0 + r0), vload_half16(0, strip0 + r1), f);
    bg += w * mix(vload_half16(0, strip0 + plane + r0), vload_half16(0, strip0 + plane + r1), f);
    bb += w * mix(vload_half16(0, strip0 + 2 * plane + r0), vload_half16(0, strip0 + 2 * plane + r1), f);
  }
  *out_r = br, *out_g = bg, *out_b = bb;
}

// The narrow blur's vertical pass on row y of a strip, then kernel_glowBrightnessInverseMask's
// formula: the blurred colour scaled by `gain` (2^level) and by the luma of the inverted wide
// blur `wide` (read at the lights' size as sampled_color reads it, so a wide blur left at its
// working size is read bilinearly).
TSRN_INLINE __attribute__((always_inline)) void emitter_column_row(
    __global const half* strip0, size_t plane, int y, int x0, int width, int height, __global const float* weights,
    __global const float* offsets, int samples, int reach, const int* k, const float* wa, const float* wb, int n,
    float gain, __read_only image2d_t wide, float16* out_r, float16* out_g, float16* out_b) {
  float16 br, bg, bb;
  plane_blur_column_row(strip0, plane, y, height, weights, offsets, samples, reach, k, wa, wb, n, &br, &bg, &bb);

  float4 v[EMITTER_STRIP];
  sampled_color_strip(wide, (int2)(width, height), x0, y, v);
  float ir[EMITTER_STRIP], ig[EMITTER_STRIP], ib[EMITTER_STRIP];
  for (int j = 0; j < EMITTER_STRIP; ++j) ir[j] = v[j].x, ig[j] = v[j].y, ib[j] = v[j].z;
  // The inverted wide blur is the wide blur of the inverted lights (its weights sum to one).
  const float16 mask = 0.299f * clamp(1.0f - vload16(0, ir), 0.0f, 1.0f) +
                       0.587f * clamp(1.0f - vload16(0, ig), 0.0f, 1.0f) +
                       0.114f * clamp(1.0f - vload16(0, ib), 0.0f, 1.0f);
  *out_r = br * gain * mask;
  *out_g = bg * gain * mask;
  *out_b = bb * gain * mask;
}

// What the column passes below share: the strip's column of rows and the taps as fixed
// neighbours.
#define EMITTER_COLUMN_SETUP                                                                        \
  const size_t plane = (size_t)stride * (size_t)height;                                             \
  __global const half* strip0 = rows + (size_t)x0 * (size_t)height;                                 \
  const float gain = exp2(level);                                                                   \
  const int rows_here = min(EMITTER_COLUMN_ROWS, height - y0);                                      \
  const int reach = convolve_reach(offsets, samples);                                               \
  int k[CONVOLVE_TAPS];                                                                             \
  float wa[CONVOLVE_TAPS], wb[CONVOLVE_TAPS];                                                       \
  const int n = convolve_fixed_taps(weights, offsets, samples, k, wa, wb);

// The column pass into the lights texture, written with the frame's alpha from `alpha` (a plane
// of the rows' shape). EMITTER_COLUMN_ROWS rows of sixteen columns per work item.
__kernel void kernel_bloomEmitterColumns(__global const half* rows, int stride, __global const float* alpha,
                                         __write_only image2d_t lights, __global const float* weights,
                                         __global const float* offsets, int samples, float level,
                                         __read_only image2d_t wide) {
  const int width = get_image_width(lights), height = get_image_height(lights);
  const int x0 = get_global_id(0) * EMITTER_STRIP, y0 = get_global_id(1) * EMITTER_COLUMN_ROWS;
  if (x0 >= width || y0 >= height) return;
  EMITTER_COLUMN_SETUP
  const int strip = min(EMITTER_STRIP, width - x0);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    float16 r, g, b;
    emitter_column_row(strip0, plane, y, x0, width, height, weights, offsets, samples, reach, k, wa, wb, n, gain,
                       wide, &r, &g, &b);
    float tr[EMITTER_STRIP], tg[EMITTER_STRIP], tb[EMITTER_STRIP], ta[EMITTER_STRIP];
    vstore16(r, 0, tr);
    vstore16(g, 0, tg);
    vstore16(b, 0, tb);
    vstore16(vload16(0, alpha + (size_t)y * (size_t)stride + (size_t)x0), 0, ta);
    for (int j = 0; j < strip; ++j) write_imagef(lights, (int2)(x0 + j, y), (float4)(tr[j], tg[j], tb[j], ta[j]));
  }
}

// The same into three planes of half floats (red, green, blue; rows `stride` texels apart, the
// lanes past the width landing in the padding), rounded as the half-float texture would be.
__kernel void kernel_bloomEmitterColumnsPlanes(__global const half* rows, int stride, int width, int height,
                                               __global half* lights, __global const float* weights,
                                               __global const float* offsets, int samples, float level,
                                               __read_only image2d_t wide) {
  const int x0 = get_global_id(0) * EMITTER_STRIP, y0 = get_global_id(1) * EMITTER_COLUMN_ROWS;
  if (x0 >= width || y0 >= height) return;
  EMITTER_COLUMN_SETUP
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    float16 r, g, b;
    emitter_column_row(strip0, plane, y, x0, width, height, weights, offsets, samples, reach, k, wa, wb, n, gain,
                       wide, &r, &g, &b);
    const size_t at = (size_t)y * (size_t)stride + (size_t)x0;
    vstore_half16(r, 0, lights + at);
    vstore_half16(g, 0, lights + plane + at);
    vstore_half16(b, 0, lights + 2 * plane + at);
  }
}

// The vertical pass of a three-plane blur alone, into three planes of half floats of the rows'
// shape (the bloom's glow blur at its working size, as the fast blur's image passes would leave
// it in a half-float texture).
__kernel void kernel_bloomPlaneColumns(__global const half* rows, int stride, int width, int height,
                                       __global half* out, __global const float* weights,
                                       __global const float* offsets, int samples) {
  const int x0 = get_global_id(0) * EMITTER_STRIP, y0 = get_global_id(1) * EMITTER_COLUMN_ROWS;
  if (x0 >= width || y0 >= height) return;
  const size_t plane = (size_t)stride * (size_t)height;
  __global const half* strip0 = rows + (size_t)x0 * (size_t)height;
  const int rows_here = min(EMITTER_COLUMN_ROWS, height - y0);
  const int reach = convolve_reach(offsets, samples);
  int k[CONVOLVE_TAPS];
  float wa[CONVOLVE_TAPS], wb[CONVOLVE_TAPS];
  const int n = convolve_fixed_taps(weights, offsets, samples, k, wa, wb);
  for (int t = 0; t < rows_here; ++t) {
    const int y = y0 + t;
    float16 r, g, b;
    plane_blur_column_row(strip0, plane, y, height, weights, offsets, samples, reach, k, wa, wb, n, &r, &g, &b);
    const size_t at = (size_t)y * (size_t)stride + (size_t)x0;
    vstore_half16(r, 0, out + at);
    vstore_half16(g, 0, out + plane + at);
    vstore_half16(b, 0, out + 2 * plane + at);
  }
}
