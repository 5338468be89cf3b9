// Bloom: the emitter's passes (threshold, inverted mask, brightness, inverse blend) on the
// reduced frame, the edge masking of the lights, and the blend of the glow onto the frame.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

// Pixels whose luma reaches `upper` keep their colour; the others are scaled by 1 - falloff.
__kernel void kernel_glowUpperThreshold(__read_only image2d_t source, __write_only image2d_t destination, float upper,
                                        float falloff) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 in = sampled_color(source, tex.size, tex.gid);
  const float c = clamp(step(upper, lum(in.xyz)), 0.0f, 1.0f);
  const float3 rgb = in.xyz * mix(clamp(4.0f * c, 0.0f, 1.0f), 1.0f, 1.0f - falloff);
  write_image(destination, tex.gid, (float4)(rgb, in.w));
}

__kernel void kernel_glowReveresedEdges(__read_only image2d_t source, __write_only image2d_t destination,
                                        uint is_inverse) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 in = sampled_color(source, tex.size, tex.gid);
  write_image(destination, tex.gid, is_inverse != 0 ? (float4)(1.0f - in.xyz, in.w) : in);
}

// The lights brightened by 2^level.
TSRN_INLINE float3 glow_brightness(float3 lights, float level) { return lights * exp2(level); }

// The lights darkened where the inverted, widely blurred lights are dark.
TSRN_INLINE float3 glow_inverse_mask(float3 lights, float4 inverse) {
  return lights * lum(clamp(inverse.xyz, 0.0f, 1.0f));
}

// Runs in place: each work item reads only its own texel.
__kernel void kernel_glowBrightness(__read_only image2d_t blured, __write_only image2d_t destination, float level) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 in = sampled_color(blured, tex.size, tex.gid);
  write_image(destination, tex.gid, (float4)(glow_brightness(in.xyz, level), in.w));
}

// Runs in place.
__kernel void kernel_glowBlendInverseMask(__read_only image2d_t blured, __write_only image2d_t destination,
                                          __read_only image2d_t inverse) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 b = sampled_color(blured, tex.size, tex.gid);
  const float4 v = sampled_color(inverse, tex.size, tex.gid);
  write_image(destination, tex.gid, (float4)(glow_inverse_mask(b.xyz, v), b.w));
}

// The two passes above as the emitter runs them, in one (in place; the lights are not rounded
// to the destination's precision in between). It takes the widely blurred lights themselves and
// inverts them here: inverting and blurring commute (the blur's weights sum to one), so the
// emitter skips a full-size inversion pass.
__kernel void kernel_glowBrightnessInverseMask(__read_only image2d_t blured, __write_only image2d_t destination,
                                               float level, __read_only image2d_t blurred_lights) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 b = sampled_color(blured, tex.size, tex.gid);
  const float4 v = sampled_color(blurred_lights, tex.size, tex.gid);
  write_image(destination, tex.gid,
              (float4)(glow_inverse_mask(glow_brightness(b.xyz, level), (float4)(1.0f - v.xyz, v.w)), b.w));
}

// The lights kept where the edge map is strong (red or green); not clamped.
__kernel void kernel_glowMaskBlender(__read_only image2d_t blured, __write_only image2d_t destination,
                                     __read_only image2d_t mask) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 b = sampled_color(blured, tex.size, tex.gid);
  const float4 m = sampled_color(mask, tex.size, tex.gid);
  write_image(destination, tex.gid, (float4)(b.xyz * fmax(m.x, m.y), b.w));
}

// The lights and the edge strengths as the passes below read them: the lights as three planes
// of half floats (red, green, blue; rows `lights_stride` texels apart), the strengths as the
// edge detector's two planes of floats (horizontal and vertical, the red and the green of its
// texture; rows `edges_stride` floats apart), both of the lights' size. Textures made by other
// routes are copied into planes by these two passes, a strip of a row per work item.
__kernel void kernel_bloomLightPlanes(__read_only image2d_t lights, __global half* planes, int stride) {
  const int2 size = get_image_dim(lights);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const size_t plane = (size_t)stride * (size_t)size.y, at = (size_t)y * (size_t)stride + (size_t)x0;
  for (int j = 0; j < TSRN_STRIP; ++j) {
    const float4 t = read_imagef(lights, (int2)(min(x0 + j, size.x - 1), y));
    vstore_half(t.x, 0, planes + at + j);
    vstore_half(t.y, 0, planes + plane + at + j);
    vstore_half(t.z, 0, planes + 2 * plane + at + j);
  }
}

__kernel void kernel_bloomEdgePlanes(__read_only image2d_t edges, __global float* horizontal,
                                     __global float* vertical, int stride) {
  const int2 size = get_image_dim(edges);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const size_t at = (size_t)y * (size_t)stride + (size_t)x0;
  for (int j = 0; j < TSRN_STRIP; ++j) {
    const float4 t = read_imagef(edges, (int2)(min(x0 + j, size.x - 1), y));
    horizontal[at + j] = t.x;
    vertical[at + j] = t.y;
  }
}

// The lights at sixteen texels of a row (clamped to their size s) kept where the edge map is
// strong (kernel_glowMaskBlender's formula), one vector per channel: lanes whose texels run
// along the row are vector loads, others gather.
TSRN_INLINE __attribute__((always_inline)) void glow_masked_lanes(__global const half* lights, int lights_stride,
                                                                  size_t lights_plane, __global const float* horizontal,
                                                                  __global const float* vertical, int edges_stride,
                                                                  int2 s, int16 x, int y, float16* r, float16* g,
                                                                  float16* b) {
  x = clamp(x, 0, s.x - 1);
  y = clamp(y, 0, s.y - 1);
  const size_t l = (size_t)y * (size_t)lights_stride, e = (size_t)y * (size_t)edges_stride;
  const int x0 = x.s0;
  if (all(x == (int16)(x0) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))) {
    const float16 m = fmax(vload16(0, horizontal + e + x0), vload16(0, vertical + e + x0));
    *r = vload_half16(0, lights + l + x0) * m;
    *g = vload_half16(0, lights + lights_plane + l + x0) * m;
    *b = vload_half16(0, lights + 2 * lights_plane + l + x0) * m;
    return;
  }
  int q[16];
  float tr[16], tg[16], tb[16], tm[16];
  vstore16(x, 0, q);
  for (int j = 0; j < 16; ++j) {
    tr[j] = vload_half(l + q[j], lights);
    tg[j] = vload_half(l + q[j], lights + lights_plane);
    tb[j] = vload_half(l + q[j], lights + 2 * lights_plane);
    tm[j] = fmax(horizontal[e + q[j]], vertical[e + q[j]]);
  }
  const float16 m = vload16(0, tm);
  *r = vload16(0, tr) * m;
  *g = vload16(0, tg) * m;
  *b = vload16(0, tb) * m;
}

// The masked lights into three planes of half floats `out` (BloomLightPlanes' layout, rows
// `out_stride` texels apart) of the lights' size, or smaller, as the glow blur's shrink would
// read the masked frame: each texel the four masked texels of the bilinear read at its resample
// coordinate (tenth-texel shift, clamped edges), so no masked copy of the lights' size is made.
// A strip of a row per work item; lanes past the width repeat the last texel. The half floats
// round as the half-float texture the blur's shrink would leave.
__kernel void kernel_glowMaskStrips(__global const half* lights, int lights_stride, int lights_width,
                                    int lights_height, __global const float* horizontal,
                                    __global const float* vertical, int edges_stride, __global half* out,
                                    int out_stride, int out_width, int out_height) {
  const int x0 = (int)get_global_id(0) * TSRN_STRIP, y = (int)get_global_id(1);
  if (x0 >= out_width || y >= out_height) return;
  const int2 s = (int2)(lights_width, lights_height), size = (int2)(out_width, out_height);
  const size_t lp = (size_t)lights_stride * (size_t)lights_height;
  const int16 gx = min((int16)(x0) + (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), out_width - 1);
  float16 r, g, b;
  if (s.x == size.x && s.y == size.y) {
    glow_masked_lanes(lights, lights_stride, lp, horizontal, vertical, edges_stride, s, gx, y, &r, &g, &b);
  } else {
    // tsrn_resample_coord on the lanes.
    const float2 d = convert_float2(max(size - 1, (int2)(1))), m = convert_float2(s - 1);
    const float16 px = convert_float16(gx) / d.x * m.x - TSRN_SAMPLE_SHIFT;
    const float py = (float)y / d.y * m.y - TSRN_SAMPLE_SHIFT;
    const float16 fx = floor(px);
    const float fy = floor(py);
    const float16 a = px - fx;
    const float bb = py - fy;
    const int16 x = convert_int16(fx);
    const int yy = (int)fy;
    float16 r00, g00, b00, r10, g10, b10, r01, g01, b01, r11, g11, b11;
    glow_masked_lanes(lights, lights_stride, lp, horizontal, vertical, edges_stride, s, x, yy, &r00, &g00, &b00);
    glow_masked_lanes(lights, lights_stride, lp, horizontal, vertical, edges_stride, s, x + 1, yy, &r10, &g10, &b10);
    glow_masked_lanes(lights, lights_stride, lp, horizontal, vertical, edges_stride, s, x, yy + 1, &r01, &g01, &b01);
    glow_masked_lanes(lights, lights_stride, lp, horizontal, vertical, edges_stride, s, x + 1, yy + 1, &r11, &g11,
                      &b11);
    const float16 w00 = (1.0f - a) * (1.0f - bb), w10 = a * (1.0f - bb), w01 = (1.0f - a) * bb, w11 = a * bb;
    r = w00 * r00 + w10 * r10 + w01 * r01 + w11 * r11;
    g = w00 * g00 + w10 * g10 + w01 * g01 + w11 * g11;
    b = w00 * b00 + w10 * b10 + w01 * b01 + w11 * b11;
  }
  const size_t op = (size_t)out_stride * (size_t)out_height, at = (size_t)y * (size_t)out_stride + (size_t)x0;
  vstore_half16(r, 0, out + at);
  vstore_half16(g, 0, out + op + at);
  vstore_half16(b, 0, out + 2 * op + at);
}

// Three planes of half floats (BloomLightPlanes' layout) into a texture of at most their size,
// alpha one: for the callers that take the glow as a texture.
__kernel void kernel_bloomPlanesTexture(__global const half* planes, int stride, int height,
                                        __write_only image2d_t destination) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const size_t plane = (size_t)stride * (size_t)height, at = (size_t)y * (size_t)stride + (size_t)x0;
  const int n = min(TSRN_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j)
    write_imagef(destination, (int2)(x0 + j, y),
                 (float4)(vload_half(at + j, planes), vload_half(at + j, planes + plane),
                          vload_half(at + j, planes + 2 * plane), 1.0f));
}

// The glow onto the full-size frame, BLOOM_STRIP texels of BLOOM_ROWS rows per work item.
// lumaMask keeps the glow off what is already bright; the contribution is clamped to [0, 1],
// desaturated by `saturation`, then added (mode 0) or shown alone (the mask view).
//
// The glow and the lights are read where they were made, never from full-size copies, both as
// half-float planes (kernel_bloomLightPlanes' layout). The lights are at the middle size (the
// reduced frame's; only their red and green are read); the glow is at its blur's working size
// and stands for its bilinear enlargement to the middle size, itself enlarged bilinearly to the
// frame (sampled_color at each step: equal sizes read texels, others interpolate with the
// tenth-texel shift and clamped edges). The rows under a work item's rows are read once at
// each size and shared by its rows: the middle texels under the strip are interpolated from
// the glow's, and each frame texel from those. Each bilinear step runs as a horizontal then a
// vertical mix, the sampler's formula to float rounding. The middle size is never larger than
// the frame, and the glow never larger than the middle.
// The frame's image reads are sampler-less at a coordinate already clamped to its image: on CPU
// devices that is the cheapest image call, and the image calls are most of this pass.
#define BLOOM_STRIP TSRN_STRIP
#define BLOOM_ROWS 4
// Middle texels under a strip's rows (the ratio is at least one: BLOOM_ROWS + 1 rows, 17
// columns), and glow texels under those.
#define BLOOM_MID_ROWS (BLOOM_ROWS + 1)
#define BLOOM_MID_RUN 17
#define BLOOM_GLOW_ROWS (BLOOM_MID_ROWS + 1)
#define BLOOM_GLOW_RUN (BLOOM_MID_RUN + 1)

// sampled_color along one axis: texel i of a size of n read from a size of m (the sizes differ
// on some axis): the two texels and the weight of the second.
TSRN_INLINE float bloom_axis(int i, int n, int m, int* k0, int* k1) {
  const float p = (float)i / (float)max(n - 1, 1) * (float)(m - 1) - TSRN_SAMPLE_SHIFT;
  const float f = floor(p);
  *k0 = clamp((int)f, 0, m - 1);
  *k1 = clamp((int)f + 1, 0, m - 1);
  return p - f;
}

// The texels and weights of `count` texels from i0 (their last `clamp_to`) read at another
// size; `equal` where the two sizes are one, which reads the texels themselves.
TSRN_INLINE void bloom_axis_run(int i0, int count, int clamp_to, int n, int m, bool equal, int* k0, int* k1,
                                float* a) {
  for (int j = 0; j < count; ++j) {
    const int i = min(i0 + j, clamp_to);
    if (equal) {
      k0[j] = k1[j] = i;
      a[j] = 0.0f;
    } else {
      a[j] = bloom_axis(i, n, m, &k0[j], &k1[j]);
    }
  }
}

// Sixteen lanes read linearly along a row of middle texels: texels k0, k1, weight a of k1.
TSRN_INLINE __attribute__((always_inline)) float16 bloom_lanes(const float* row, const int* k0, const int* k1,
                                                               float16 a) {
  float t0[BLOOM_STRIP], t1[BLOOM_STRIP];
  for (int i = 0; i < BLOOM_STRIP; ++i) t0[i] = row[k0[i]], t1[i] = row[k1[i]];
  return mix(vload16(0, t0), vload16(0, t1), a);
}

__kernel void kernel_glowBlender(__global const half* glow, int glow_stride, int glow_width, int glow_height,
                                 __write_only image2d_t destination,
                                 __read_only image2d_t source, __global const half* lights, int lights_stride,
                                 int lights_width, int lights_height, uint mode,
                                 float lights_mask_level, float impact, float saturation,
                                 __read_only image2d_t overscan_mask, __read_only image2d_t base, uint add_base) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * BLOOM_STRIP;
  const int y0 = (int)get_global_id(1) * BLOOM_ROWS;
  if (x0 >= size.x || y0 >= size.y) return;
  const int rows = min(BLOOM_ROWS, size.y - y0);
  const bool has_mask = get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1;
  const int2 g = (int2)(glow_width, glow_height), middle = (int2)(lights_width, lights_height);
  const size_t lights_plane = (size_t)lights_stride * (size_t)lights_height;
  const size_t glow_plane = (size_t)glow_stride * (size_t)glow_height;
  const bool mid_equal = middle.x == size.x && middle.y == size.y;
  const bool glow_equal = g.x == middle.x && g.y == middle.y;
  const bool source_equal = get_image_width(source) == size.x && get_image_height(source) == size.y;

  // The middle texels under the strip's lanes and rows.
  int mk0[BLOOM_STRIP], mk1[BLOOM_STRIP], mr0[BLOOM_ROWS], mr1[BLOOM_ROWS];
  float ma[BLOOM_STRIP], mb[BLOOM_ROWS];
  bloom_axis_run(x0, BLOOM_STRIP, size.x - 1, size.x, middle.x, mid_equal, mk0, mk1, ma);
  bloom_axis_run(y0, rows, size.y - 1, size.y, middle.y, mid_equal, mr0, mr1, mb);
  const int c0 = mk0[0], j0 = mr0[0];
  const int ncols = min(mk1[BLOOM_STRIP - 1] - c0 + 1, BLOOM_MID_RUN);
  const int nrows = min(mr1[rows - 1] - j0 + 1, BLOOM_MID_ROWS);

  // The lights' red and green and the glow's colour at the middle size, one array per channel.
  float lr[BLOOM_MID_ROWS][BLOOM_MID_RUN], lg[BLOOM_MID_ROWS][BLOOM_MID_RUN];
  float vr[BLOOM_MID_ROWS][BLOOM_MID_RUN], vg[BLOOM_MID_ROWS][BLOOM_MID_RUN], vb[BLOOM_MID_ROWS][BLOOM_MID_RUN];
  for (int j = 0; j < nrows; ++j) {
    __global const half* row = lights + (size_t)(j0 + j) * (size_t)lights_stride + (size_t)c0;
    for (int c = 0; c < ncols; ++c) lr[j][c] = vload_half(c, row), lg[j][c] = vload_half(c, row + lights_plane);
  }
  if (glow_equal) {
    for (int j = 0; j < nrows; ++j) {
      __global const half* row = glow + (size_t)(j0 + j) * (size_t)glow_stride + (size_t)c0;
      for (int c = 0; c < ncols; ++c)
        vr[j][c] = vload_half(c, row), vg[j][c] = vload_half(c, row + glow_plane),
        vb[j][c] = vload_half(c, row + 2 * glow_plane);
    }
  } else {
    int gk0[BLOOM_MID_RUN], gk1[BLOOM_MID_RUN], gr0[BLOOM_MID_ROWS], gr1[BLOOM_MID_ROWS];
    float ga[BLOOM_MID_RUN], gb[BLOOM_MID_ROWS];
    bloom_axis_run(c0, ncols, middle.x - 1, middle.x, g.x, false, gk0, gk1, ga);
    bloom_axis_run(j0, nrows, middle.y - 1, middle.y, g.y, false, gr0, gr1, gb);
    const int q0 = gk0[0], s0 = gr0[0];
    const int nq = min(gk1[ncols - 1] - q0 + 1, BLOOM_GLOW_RUN);
    const int ns = min(gr1[nrows - 1] - s0 + 1, BLOOM_GLOW_ROWS);
    // The glow rows under the middle rows, mixed along the rows to the middle columns.
    float hr[BLOOM_GLOW_ROWS][BLOOM_MID_RUN], hg[BLOOM_GLOW_ROWS][BLOOM_MID_RUN], hb[BLOOM_GLOW_ROWS][BLOOM_MID_RUN];
    for (int s = 0; s < ns; ++s) {
      float tr[BLOOM_GLOW_RUN], tg[BLOOM_GLOW_RUN], tb[BLOOM_GLOW_RUN];
      __global const half* row = glow + (size_t)(s0 + s) * (size_t)glow_stride + (size_t)q0;
      for (int q = 0; q < nq; ++q)
        tr[q] = vload_half(q, row), tg[q] = vload_half(q, row + glow_plane), tb[q] = vload_half(q, row + 2 * glow_plane);
      for (int c = 0; c < ncols; ++c) {
        const int k = min(gk0[c] - q0, nq - 1), l = min(gk1[c] - q0, nq - 1);
        hr[s][c] = mix(tr[k], tr[l], ga[c]);
        hg[s][c] = mix(tg[k], tg[l], ga[c]);
        hb[s][c] = mix(tb[k], tb[l], ga[c]);
      }
    }
    for (int j = 0; j < nrows; ++j) {
      const int k = min(gr0[j] - s0, ns - 1), l = min(gr1[j] - s0, ns - 1);
      for (int c = 0; c < ncols; ++c) {
        vr[j][c] = mix(hr[k][c], hr[l][c], gb[j]);
        vg[j][c] = mix(hg[k][c], hg[l][c], gb[j]);
        vb[j][c] = mix(hb[k][c], hb[l][c], gb[j]);
      }
    }
  }

  // Along each middle row first, at the strip's lanes (where the sizes differ): the rows of
  // the frame under them then mix two of these vectors.
  float16 along[5][BLOOM_MID_ROWS];
  if (!mid_equal) {
    int k0[BLOOM_STRIP], k1[BLOOM_STRIP];
    for (int i = 0; i < BLOOM_STRIP; ++i) k0[i] = min(mk0[i] - c0, ncols - 1), k1[i] = min(mk1[i] - c0, ncols - 1);
    const float16 a = vload16(0, ma);
    for (int j = 0; j < nrows; ++j) {
      along[0][j] = bloom_lanes(vr[j], k0, k1, a);
      along[1][j] = bloom_lanes(vg[j], k0, k1, a);
      along[2][j] = bloom_lanes(vb[j], k0, k1, a);
      along[3][j] = bloom_lanes(lr[j], k0, k1, a);
      along[4][j] = bloom_lanes(lg[j], k0, k1, a);
    }
  }
  const int n = min(BLOOM_STRIP, size.x - x0);
  for (int r = 0; r < rows; ++r) {
    const int y = y0 + r;
    // The five middle channels at the strip's texels of this row: the middle rows themselves
    // at equal sizes, else down the two middle rows.
    float16 mid[5];
    if (mid_equal) {
      mid[0] = vload16(0, vr[r]), mid[1] = vload16(0, vg[r]), mid[2] = vload16(0, vb[r]);
      mid[3] = vload16(0, lr[r]), mid[4] = vload16(0, lg[r]);
    } else {
      const int j = min(mr0[r] - j0, nrows - 1), l = min(mr1[r] - j0, nrows - 1);
      for (int p = 0; p < 5; ++p) mid[p] = mix(along[p][j], along[p][l], mb[r]);
    }
    float16 g_r = mid[0], g_g = mid[1], g_b = mid[2];
    if (has_mask) {
      // The overscan mask scales the glow (only its colour is used below).
      float4 ov[BLOOM_STRIP];
      sampled_color_strip(overscan_mask, size, x0, y, ov);
      float o0[BLOOM_STRIP], o1[BLOOM_STRIP], o2[BLOOM_STRIP];
      for (int i = 0; i < BLOOM_STRIP; ++i) o0[i] = ov[i].x, o1[i] = ov[i].y, o2[i] = ov[i].z;
      g_r *= vload16(0, o0);
      g_g *= vload16(0, o1);
      g_b *= vload16(0, o2);
    }
    float4 in[BLOOM_STRIP];
    if (source_equal) {
      for (int i = 0; i < BLOOM_STRIP; ++i) in[i] = read_imagef(source, (int2)(min(x0 + i, size.x - 1), y));
    } else {
      sampled_color_strip(source, size, x0, y, in);
    }
    float ir[BLOOM_STRIP], ig[BLOOM_STRIP], ib[BLOOM_STRIP], ia[BLOOM_STRIP];
    for (int i = 0; i < BLOOM_STRIP; ++i) ir[i] = in[i].x, ig[i] = in[i].y, ib[i] = in[i].z, ia[i] = in[i].w;
    const float16 in_r = vload16(0, ir), in_g = vload16(0, ig), in_b = vload16(0, ib);
    const float16 luma = 0.299f * in_r + 0.587f * in_g + 0.114f * in_b;
    // A power of a negative luma is not a number: a colour below black takes the mask of black.
    // (The fourth root as two square roots, which the device has as instructions.)
    const float16 luma_mask =
        clamp(1.0f - mix((float16)(0.0f), sqrt(sqrt(fmax(luma, 0.0f))), lights_mask_level), 0.0f, 1.0f);
    const float16 k = clamp(fmax(mid[3], mid[4]), 0.0f, 1.0f) * luma_mask;

    float16 r_r = mix(in_r, fmax(in_r, in_r + fmax(g_r * k, g_r)), luma_mask);
    float16 r_g = mix(in_g, fmax(in_g, in_g + fmax(g_g * k, g_g)), luma_mask);
    float16 r_b = mix(in_b, fmax(in_b, in_b + fmax(g_b * k, g_b)), luma_mask);
    r_r = clamp(mix(in_r, r_r, impact) - in_r, 0.0f, 1.0f);
    r_g = clamp(mix(in_g, r_g, impact) - in_g, 0.0f, 1.0f);
    r_b = clamp(mix(in_b, r_b, impact) - in_b, 0.0f, 1.0f);
    const float16 gray = 0.299f * r_r + 0.587f * r_g + 0.114f * r_b;
    r_r = mix(gray, r_r, saturation);
    r_g = mix(gray, r_g, saturation);
    r_b = mix(gray, r_b, saturation);
    if (mode == 0) {
      r_r += in_r;
      r_g += in_g;
      r_b += in_b;
    }
    if (add_base != 0) {
      // The base is of the destination's size: the halation composite the glow is laid on.
      float br[BLOOM_STRIP], bg[BLOOM_STRIP], bb[BLOOM_STRIP];
      for (int i = 0; i < BLOOM_STRIP; ++i) {
        const float4 t = read_imagef(base, (int2)(min(x0 + i, size.x - 1), y));
        br[i] = t.x, bg[i] = t.y, bb[i] = t.z;
      }
      r_r = vload16(0, br) + r_r;
      r_g = vload16(0, bg) + r_g;
      r_b = vload16(0, bb) + r_b;
    }
    vstore16(r_r, 0, ir);
    vstore16(r_g, 0, ig);
    vstore16(r_b, 0, ib);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(ir[i], ig[i], ib[i], ia[i]));
  }
}

// The frame reduced to the working size: kernel_box_average's 3 x 3 box at each texel's
// resample coordinate, BLOOM_STRIP texels of a row at a time. The three source rows under
// the strip are read once as runs (neighbouring boxes share columns) instead of nine reads per
// texel, and each texel sums its nine texels in tex2D_box_average's order. Strips whose run is
// longer than BLOOM_BOX_RUN (a reduction of more than about four times) read box by box.
#define BLOOM_BOX_RUN 72

// The n texels of row y of the reduction from x0 (the strip's run or box by box, as above). The
// runs are read without a sampler at clamped coordinates, which is what the box's clamped reads
// return, at a cheaper call.
TSRN_INLINE void bloom_box_strip(__read_only image2d_t source, int2 size, int x0, int y, int n, float4* out) {
  const int2 s = tsrn_image_size(source);
  int px[BLOOM_STRIP];
  int py = 0;
  for (int j = 0; j < n; ++j) {
    const float2 p = tsrn_resample_coord(s, size, (int2)(x0 + j, y)) - TSRN_SAMPLE_SHIFT;
    px[j] = (int)floor(p.x);
    py = (int)floor(p.y);
  }
  const int c0 = px[0] - 1, run = px[n - 1] + 2 - c0;
  if (run > BLOOM_BOX_RUN) {
    for (int j = 0; j < n; ++j) {
      const float2 p = tsrn_resample_coord(s, size, (int2)(x0 + j, y));
      out[j] = tex2D_box_average(source, p.x, p.y);
    }
    return;
  }
  float4 rows[3][BLOOM_BOX_RUN];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < run; ++k)
      rows[r][k] = read_imagef(source, (int2)(clamp(c0 + k, 0, s.x - 1), clamp(py - 1 + r, 0, s.y - 1)));
  for (int j = 0; j < n; ++j) {
    const int k = px[j] - 1 - c0;
    float4 sum = (float4)(0.0f);
    for (int r = 0; r < 3; ++r)
      for (int dx = 0; dx < 3; ++dx) sum += rows[r][k + dx];
    out[j] = (float4)(sum.xyz / 9.0f, 1.0f);
  }
}

// The n texels of a row of the reduction written from x0, and their luminance into the plane
// row (lanes past the width repeating the last texel).
TSRN_INLINE void bloom_box_store(__write_only image2d_t destination, __global float* plane_row, int x0, int y,
                                 int n, const float4* out) {
  float l[BLOOM_STRIP];
  for (int j = 0; j < BLOOM_STRIP; ++j) {
    const float4 t = out[min(j, n - 1)];
    if (j < n) write_imagef(destination, (int2)(x0 + j, y), t);
    l[j] = lum(t.xyz);
  }
  vstore16(vload16(0, l), 0, plane_row + x0);
}

// The reduction, and the luminance of what it writes into a plane of floats (rows `stride`
// floats apart) as the edge detector's kernel_edges_luma would read it back from the reduced
// frame. A work item computes BLOOM_BOX_ROWS rows of a strip: at the reductions of up to about
// two and a half times the source rows under them (BLOOM_BOX_SPAN) are read once as runs for
// both, two rows fewer than row by row; each texel still sums its nine texels in
// tex2D_box_average's order. Larger reductions run row by row.
#define BLOOM_BOX_ROWS 2
#define BLOOM_BOX_SPAN 6
#define BLOOM_BOX_SHARED_RUN 40

__kernel void kernel_glowBoxReduceLuma(__read_only image2d_t source, __write_only image2d_t destination,
                                       __global float* luma, int stride) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * BLOOM_STRIP, y0 = (int)get_global_id(1) * BLOOM_BOX_ROWS;
  if (x0 >= size.x || y0 >= size.y) return;
  const int2 s = tsrn_image_size(source);
  const int n = min(BLOOM_STRIP, size.x - x0), rows = min(BLOOM_BOX_ROWS, size.y - y0);
  int px[BLOOM_STRIP], py[BLOOM_BOX_ROWS];
  for (int j = 0; j < n; ++j) px[j] = (int)floor(tsrn_resample_coord(s, size, (int2)(x0 + j, y0)).x - TSRN_SAMPLE_SHIFT);
  for (int r = 0; r < rows; ++r)
    py[r] = (int)floor(tsrn_resample_coord(s, size, (int2)(x0, y0 + r)).y - TSRN_SAMPLE_SHIFT);
  const int c0 = px[0] - 1, run = px[n - 1] + 2 - c0;
  const int r0 = py[0] - 1, span = py[rows - 1] + 2 - r0;
  float4 out[BLOOM_STRIP];
  if (run > BLOOM_BOX_SHARED_RUN || span > BLOOM_BOX_SPAN) {
    for (int r = 0; r < rows; ++r) {
      bloom_box_strip(source, size, x0, y0 + r, n, out);
      bloom_box_store(destination, luma + (size_t)(y0 + r) * (size_t)stride, x0, y0 + r, n, out);
    }
    return;
  }
  float4 texels[BLOOM_BOX_SPAN][BLOOM_BOX_SHARED_RUN];
  for (int r = 0; r < span; ++r)
    for (int k = 0; k < run; ++k)
      texels[r][k] = read_imagef(source, (int2)(clamp(c0 + k, 0, s.x - 1), clamp(r0 + r, 0, s.y - 1)));
  for (int r = 0; r < rows; ++r) {
    const int top = py[r] - 1 - r0;
    for (int j = 0; j < n; ++j) {
      const int k = px[j] - 1 - c0;
      float4 sum = (float4)(0.0f);
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) sum += texels[top + dy][k + dx];
      out[j] = (float4)(sum.xyz / 9.0f, 1.0f);
    }
    bloom_box_store(destination, luma + (size_t)(y0 + r) * (size_t)stride, x0, y0 + r, n, out);
  }
}
