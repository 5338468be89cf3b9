// The printer's colour head: yellow, magenta and cyan filters with exposure preservation, then
// split toning of shadows, midtones and highlights by white-balance shifts.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "framework/shaders/shared/GrainUtils.cl"
#include "framework/shaders/shared/WhiteBalance.cl"

// Moves the Lab lightness of `r` back towards the reference lightness, by `preserve`.
TSRN_INLINE float3 color_head_preserve_exposure(float3 r, float reference_lightness, float preserve,
                                                float compensation) {
  float3 lab = ZVQrgb2lab(r);
  lab.x += (reference_lightness - lab.x) * preserve;
  return r + (ZVQlab2rgb(lab) - r) * compensation;
}

TSRN_INLINE float3 color_head(float3 rgb, float yellow, float magenta, float cyan, float compensation,
                              float preserve_exposure, float shadows_tone, float midtones_tone, float highlights_tone,
                              float opacity, int blending) {
  // Each filter adds its colour's complement: cyan passes (29, 203, 234) and so adds
  // (226, 52, 21) / 255 per unit.
  const float3 C = (1.0f - (float3)(29.0f, 203.0f, 234.0f) / 255.0f) * cyan;
  const float3 Mg = (1.0f - (float3)(227.0f, 24.0f, 227.0f) / 255.0f) * magenta;
  const float3 Y = (1.0f - (float3)(249.0f, 227.0f, 28.0f) / 255.0f) * yellow;
  float3 r = rgb + (C + Mg + Y) / 3.0f;
  const float lightness = ZVQrgb2lab(rgb).x;
  r = color_head_preserve_exposure(r, lightness, preserve_exposure, compensation);
  r = blend(rgb, r, blending, 1.0f);

  const float u = dot(r, kZVQ_Y_YUV_factor);
  const float ws = get_split_opacity(u, -0.05f, 0.3f);
  const float wm = get_split_opacity(u, 0.5f, 0.2f);
  const float wh = get_split_opacity(u, 1.0f, 0.2f);
  const float3 S = source_white_balance(r, shadows_tone, 0.0f);
  const float3 M = source_white_balance(r, midtones_tone, 0.0f);
  const float3 H = source_white_balance(r, highlights_tone, 0.0f);
  float3 t = clamp(r + (M - r) * wm, 0.0f, 1.0f);
  t = clamp(t + (S - t) * ws, 0.0f, 1.0f);
  t = clamp(t + (H - t) * wh, 0.0f, 1.0f);
  t = color_head_preserve_exposure(t, lightness, preserve_exposure, compensation);
  return blend(rgb, t, blending, opacity);
}

__kernel void kernel_color_head(__read_only image2d_t source, __write_only image2d_t destination,
                                __read_only image2d_t overscan_mask, float yellow, float magenta, float cyan,
                                float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
                                float highlights_tone, float opacity, int blending) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  float3 out = color_head(c.xyz, yellow, magenta, cyan, compensation, preserve_exposure, shadows_tone, midtones_tone,
                          highlights_tone, opacity, blending);
  // The mask weighs the finished result, so outside the picture (mask 0) the frame passes
  // exactly, also where the blend would have clamped it.
  if (get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1)
    out = c.xyz + (out - c.xyz) * sampled_color(overscan_mask, size, gid).xyz;
  write_imagef(destination, gid, (float4)(out, c.w));
}
