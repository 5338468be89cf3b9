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

// kernel_glowMaskBlender and the bilinear shrink of the glow blur's working size in one pass:
// each texel of the smaller destination reads the four texels of the bilinear read at its
// resample coordinate (tenth-texel shift, clamped edges) and weighs their masked lights, which
// is what the shrink would read of the masked frame. Lights and mask are of one size, the
// destination of another.
TSRN_INLINE float4 glow_masked_texel(__read_only image2d_t lights, __read_only image2d_t mask, int x, int y) {
  const float4 b = read_imagef(lights, nearest_sampler, (int2)(x, y));
  const float4 m = read_imagef(mask, nearest_sampler, (int2)(x, y));
  return (float4)(b.xyz * fmax(m.x, m.y), b.w);
}

__kernel void kernel_glowMaskShrink(__read_only image2d_t lights, __write_only image2d_t destination,
                                    __read_only image2d_t mask) {
  const int2 size = get_image_dim(destination);
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float2 p = tsrn_resample_coord(tsrn_image_size(lights), size, gid) - TSRN_SAMPLE_SHIFT;
  const float2 f = floor(p);
  const float a = p.x - f.x, b = p.y - f.y;
  const int x = (int)f.x, y = (int)f.y;
  const float4 t00 = glow_masked_texel(lights, mask, x, y), t10 = glow_masked_texel(lights, mask, x + 1, y);
  const float4 t01 = glow_masked_texel(lights, mask, x, y + 1), t11 = glow_masked_texel(lights, mask, x + 1, y + 1);
  write_imagef(destination, gid,
               (1.0f - a) * (1.0f - b) * t00 + a * (1.0f - b) * t10 + (1.0f - a) * b * t01 + a * b * t11);
}

// The glow onto the full-size frame, BLOOM_STRIP texels of a row per work item: the texels
// are read one by one and the arithmetic runs on sixteen lanes. lumaMask keeps the glow off
// what is already bright; the contribution is clamped to [0, 1], desaturated by `saturation`,
// then added (mode 0) or shown alone (the mask view).
#define BLOOM_STRIP TSRN_STRIP

__kernel void kernel_glowBlender(__read_only image2d_t blured, __write_only image2d_t destination,
                                 __read_only image2d_t source, __read_only image2d_t mask, uint mode,
                                 float lights_mask_level, float impact, float saturation,
                                 __read_only image2d_t overscan_mask) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * BLOOM_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const bool has_mask = get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1;

  float4 in[BLOOM_STRIP], b[BLOOM_STRIP], m[BLOOM_STRIP], ov[BLOOM_STRIP];
  sampled_color_strip(source, size, x0, y, in);
  sampled_color_strip(blured, size, x0, y, b);
  sampled_color_strip(mask, size, x0, y, m);
  if (has_mask) sampled_color_strip(overscan_mask, size, x0, y, ov);
  float ir[BLOOM_STRIP], ig[BLOOM_STRIP], ib[BLOOM_STRIP], ia[BLOOM_STRIP];
  float br[BLOOM_STRIP], bg[BLOOM_STRIP], bb[BLOOM_STRIP], mo[BLOOM_STRIP];
  for (int i = 0; i < BLOOM_STRIP; ++i) {
    // The overscan mask scales the glow in all four channels; only the colour is used below.
    const float4 g = has_mask ? b[i] * ov[i] : b[i];
    ir[i] = in[i].x; ig[i] = in[i].y; ib[i] = in[i].z; ia[i] = in[i].w;
    br[i] = g.x; bg[i] = g.y; bb[i] = g.z;
    mo[i] = clamp(fmax(m[i].x, m[i].y), 0.0f, 1.0f);
  }
  const float16 in_r = vload16(0, ir), in_g = vload16(0, ig), in_b = vload16(0, ib);
  const float16 luma = 0.299f * in_r + 0.587f * in_g + 0.114f * in_b;
  // A power of a negative luma is not a number: a colour below black takes the mask of black.
  const float16 luma_mask =
      clamp(1.0f - mix((float16)(0.0f), exp2(0.25f * log2(fmax(luma, 0.0f))), lights_mask_level), 0.0f, 1.0f);
  const float16 k = vload16(0, mo) * luma_mask;

  float16 r_r = mix(in_r, fmax(in_r, in_r + fmax(vload16(0, br) * k, vload16(0, br))), luma_mask);
  float16 r_g = mix(in_g, fmax(in_g, in_g + fmax(vload16(0, bg) * k, vload16(0, bg))), luma_mask);
  float16 r_b = mix(in_b, fmax(in_b, in_b + fmax(vload16(0, bb) * k, vload16(0, bb))), luma_mask);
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
  vstore16(r_r, 0, ir);
  vstore16(r_g, 0, ig);
  vstore16(r_b, 0, ib);
  const int n = min(BLOOM_STRIP, size.x - x0);
  for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(ir[i], ig[i], ib[i], ia[i]));
}

// The frame reduced to the working size: kernel_box_average's 3 x 3 box at each texel's
// resample coordinate, BLOOM_STRIP texels of a row per work item. The three source rows under
// the strip are read once as runs (neighbouring boxes share columns) instead of nine reads per
// texel, and each texel sums its nine texels in tex2D_box_average's order. Strips whose run is
// longer than BLOOM_BOX_RUN (a reduction of more than about four times) read box by box.
#define BLOOM_BOX_RUN 72

__kernel void kernel_glowBoxReduce(__read_only image2d_t source, __write_only image2d_t destination) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * BLOOM_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int2 s = tsrn_image_size(source);
  const int n = min(BLOOM_STRIP, size.x - x0);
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
      write_imagef(destination, (int2)(x0 + j, y), tex2D_box_average(source, p.x, p.y));
    }
    return;
  }
  float4 rows[3][BLOOM_BOX_RUN];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < run; ++k) rows[r][k] = tsrn_texel(source, c0 + k, py - 1 + r);
  for (int j = 0; j < n; ++j) {
    const int k = px[j] - 1 - c0;
    float4 sum = (float4)(0.0f);
    for (int r = 0; r < 3; ++r)
      for (int dx = 0; dx < 3; ++dx) sum += rows[r][k + dx];
    write_imagef(destination, (int2)(x0 + j, y), (float4)(sum.xyz / 9.0f, 1.0f));
  }
}
