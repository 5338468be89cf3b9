// Halation: light that crossed the emulsion, reflected off the film base and exposed it again
// from behind. The mask and contrast passes isolate the bright parts at the working size; the
// layer pass lays the spread light (red widest, green narrower, blue never) back onto the frame.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

// Hermite step from a to b. Edges that meet or cross (a preset with low above high) give the
// hard step at a instead of the division by zero of the plain formula.
TSRN_INLINE float4 halation_smoothstep(float a, float b, float4 x) {
  if (!(b > a)) return step((float4)(a), x);
  const float4 t = clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Where the frame is dark enough to take halation: 1 below `low`, 0 above `high`.
__kernel void kernel_halation_mask(__read_only image2d_t source, __write_only image2d_t destination, float low,
                                   float high) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 c = sampled_color(source, tex.size, tex.gid);
  float4 r = 1.0f - halation_smoothstep(clamp(low, 0.0f, 1.0f), clamp(high, 0.0f, 1.0f), c);
  r.w = c.w;
  write_image(destination, tex.gid, r);
}

// The bright parts that scatter: smoothstep from `low` to 1. `high` is bound but not used.
__kernel void kernel_halation_contrast(__read_only image2d_t source, __write_only image2d_t destination, float low,
                                       float high) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 c = sampled_color(source, tex.size, tex.gid);
  float4 r = halation_smoothstep(low, 1.0f, c);
  r.w = c.w;
  write_image(destination, tex.gid, r);
}

// The composite at full size, HALATION_STRIP texels of a row per work item: the texels are
// read one by one, the arithmetic runs on sixteen lanes at once, and the powers go through
// exp2 and log2 (PoCL's scalar pow costs more than the rest of the pass together). threshold,
// low, high and power are bound with the other settings but take no part here.
#define HALATION_STRIP TSRN_STRIP

// x^e for x >= 0 (negative lanes count as 0), e > 0; exp2(e * log2(0)) is exactly 0.
TSRN_INLINE float16 halation_pow16(float16 x, float e) { return exp2(e * log2(fmax(x, 0.0f))); }

__kernel void kernel_halation_layer(__read_only image2d_t source, __write_only image2d_t destination,
                                    __read_only image2d_t resampled, __read_only image2d_t halation,
                                    __read_only image2d_t halation_mask, uint mask_mode, float impact,
                                    float threshold, float low, float high, float scattering, float scattering_amp,
                                    float defringe, float power, __read_only image2d_t overscan_mask) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * HALATION_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const bool has_mask = get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1;

  // The working textures are read as sampled_color reads them, a strip at a time.
  float4 c[HALATION_STRIP], ir[HALATION_STRIP], hc[HALATION_STRIP], hm[HALATION_STRIP], ov[HALATION_STRIP];
  sampled_color_strip(source, size, x0, y, c);
  sampled_color_strip(resampled, size, x0, y, ir);
  sampled_color_strip(halation, size, x0, y, hc);
  sampled_color_strip(halation_mask, size, x0, y, hm);
  if (has_mask) sampled_color_strip(overscan_mask, size, x0, y, ov);
  float cr[HALATION_STRIP], cg[HALATION_STRIP], cb[HALATION_STRIP], ca[HALATION_STRIP];
  float kr[HALATION_STRIP], kg[HALATION_STRIP], kb[HALATION_STRIP], mm[HALATION_STRIP];
  float ov_r[HALATION_STRIP], ov_g[HALATION_STRIP], ov_b[HALATION_STRIP];
  for (int i = 0; i < HALATION_STRIP; ++i) {
    const float4 k = fmax(fmax(ir[i], hc[i]), c[i]);
    const float4 o = has_mask ? ov[i] : (float4)(1.0f);
    cr[i] = c[i].x; cg[i] = c[i].y; cb[i] = c[i].z; ca[i] = c[i].w;
    kr[i] = k.x; kg[i] = k.y; kb[i] = k.z;
    mm[i] = lum(hm[i].xyz);
    ov_r[i] = o.x; ov_g[i] = o.y; ov_b[i] = o.z;
  }
  const float16 c_r = vload16(0, cr), c_g = vload16(0, cg), c_b = vload16(0, cb);
  const float16 m = vload16(0, mm);

  // The spread light above the frame; green follows red and never exceeds 0.892 of it.
  float16 a_r = clamp(vload16(0, kr) - c_r, 0.0f, 1.0f);
  float16 a_g = clamp(vload16(0, kg) - c_g, 0.0f, 1.0f);
  float16 a_b = clamp(vload16(0, kb) - c_b, 0.0f, 1.0f);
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
  const float16 red = halation_pow16(r_r, 2.4f);
  r_r = mix(r_r, clamp(halation_pow16(r_r, 0.2f * scattering_amp), 0.0f, 1.0f), s);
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
