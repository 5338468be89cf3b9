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

// Runs in place: each work item reads only its own texel.
__kernel void kernel_glowBrightness(__read_only image2d_t blured, __write_only image2d_t destination, float level) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 in = sampled_color(blured, tex.size, tex.gid);
  write_image(destination, tex.gid, (float4)(in.xyz * exp2(level), in.w));
}

// Runs in place: darkens the lights where the inverted, widely blurred lights are dark.
__kernel void kernel_glowBlendInverseMask(__read_only image2d_t blured, __write_only image2d_t destination,
                                          __read_only image2d_t inverse) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 b = sampled_color(blured, tex.size, tex.gid);
  const float4 v = sampled_color(inverse, tex.size, tex.gid);
  const float opacity = lum(clamp(v.xyz, 0.0f, 1.0f));
  write_image(destination, tex.gid, (float4)(b.xyz * opacity, b.w));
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

// The glow onto the full-size frame. lumaMask keeps the glow off what is already bright; the
// contribution is clamped to [0, 1], desaturated by `saturation`, then added (mode 0) or shown
// alone (the mask view).
__kernel void kernel_glowBlender(__read_only image2d_t blured, __write_only image2d_t destination,
                                 __read_only image2d_t source, __read_only image2d_t mask, uint mode,
                                 float lights_mask_level, float impact, float saturation,
                                 __read_only image2d_t overscan_mask) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 in = sampled_color(source, tex.size, tex.gid);
  const float4 b = sampled_color(blured, tex.size, tex.gid);
  const float4 m = sampled_color(mask, tex.size, tex.gid);
  const float luma = lum(in.xyz);
  const float mask_opacity = clamp(fmax(m.x, m.y), 0.0f, 1.0f);
  // A power of a negative luma is not a number: a colour below black takes the mask of black.
  const float luma_mask = clamp(1.0f - mix(0.0f, pow(fmax(luma, 0.0f), 0.25f), lights_mask_level), 0.0f, 1.0f);
  float4 glow = fmax(b * (mask_opacity * luma_mask), b);
  if (get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1) {
    glow *= sampled_color(overscan_mask, tex.size, tex.gid);
  }
  float4 r = in + glow;
  r = mix(in, fmax(in, r), luma_mask);
  r = mix(in, r, impact);
  r = clamp(r - in, 0.0f, 1.0f);
  const float gray = lum(r.xyz);
  r.xyz = mix((float3)(gray), r.xyz, saturation);
  if (mode == 0) r += in;
  r.w = in.w;
  write_image(destination, tex.gid, r);
}
