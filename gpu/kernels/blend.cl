// Blend modes shared by every kernel that mixes two colours. Colours are float4 with w as
// alpha; the non-separable modes follow the W3C compositing formulas with this library's
// luminance weights (0.299, 0.587, 0.114).
#include "gpu/kernels/common.cl"

TSRN_OVERLOAD float min_component(float2 v) { return fmin(v.x, v.y); }
TSRN_OVERLOAD float max_component(float2 v) { return fmax(v.x, v.y); }
TSRN_OVERLOAD float min_component(float3 v) { return fmin(fmin(v.x, v.y), v.z); }
TSRN_OVERLOAD float max_component(float3 v) { return fmax(fmax(v.x, v.y), v.z); }
TSRN_OVERLOAD float min_component(float4 v) { return fmin(fmin(v.x, v.y), fmin(v.z, v.w)); }
TSRN_OVERLOAD float max_component(float4 v) { return fmax(fmax(v.x, v.y), fmax(v.z, v.w)); }

// Pulls a colour into [0, 1] towards its own luminance. A grey (or an HDR grey) has its
// extreme component equal to its luminance; the pull is then 0/0 and is skipped, which is
// the limit of the formula anyway.
TSRN_INLINE float3 clipcolor(float3 c) {
  float l = lum(c);
  float n = min_component(c);
  float x = max_component(c);
  float dn = l - n;
  if (n < 0.0f && dn > 1e-6f) c = l + (c - l) * l / dn;
  float dx = x - l;
  if (x > 1.0f && dx > 1e-6f) c = l + (c - l) * (1.0f - l) / dx;
  return c;
}

TSRN_INLINE float3 setlum(float3 c, float l) {
  return clipcolor(c + (l - lum(c)));
}

TSRN_INLINE float4 blend_normal(float4 b, float4 o) {
  float a = o.w + b.w * (1.0f - o.w);
  float divisor = a <= 0.0f ? a + 1.0f : a;
  float3 rgb = (o.xyz * o.w + b.xyz * b.w * (1.0f - o.w)) / divisor;
  return clamp((float4)(rgb, a), 0.0f, 1.0f);
}

TSRN_INLINE float4 blend_luminosity(float4 b, float4 o) {
  return (float4)(b.xyz * (1.0f - o.w) + setlum(b.xyz, lum(o.xyz)) * o.w, b.w);
}

TSRN_INLINE float4 blend_color(float4 b, float4 o) {
  return (float4)(b.xyz * (1.0f - o.w) + setlum(o.xyz, lum(b.xyz)) * o.w, b.w);
}

// Overlay in its premultiplied form; not clamped, alpha 1.
TSRN_INLINE float4 blend_overlay(float4 b, float4 o) {
  float3 low = 2.0f * o.xyz * b.xyz;
  float3 high = o.w * b.w - 2.0f * (b.w - b.xyz) * (o.w - o.xyz);
  float3 pick = select(high, low, 2.0f * b.xyz < (float3)(b.w));
  return (float4)(pick + o.xyz * (1.0f - b.w) + b.xyz * (1.0f - o.w), 1.0f);
}

TSRN_INLINE float4 blend_add(float4 b, float4 o) {
  return (float4)(clamp(mix(b.xyz, clamp(b.xyz + o.xyz, 0.0f, 1.0f), o.w), 0.0f, 1.0f), 1.0f);
}

TSRN_INLINE float4 blend_subtract(float4 b, float4 o) {
  return (float4)(clamp(mix(b.xyz, clamp(b.xyz - o.xyz, 0.0f, 1.0f), o.w), 0.0f, 1.0f), 1.0f);
}

// opacity.w is the layer alpha the mode works with; opacity.rgb weighs the mode's result
// against the base per channel.
TSRN_INLINE float4 blend4(float4 base, float4 overlay, int mode, float4 opacity) {
  float3 k = clamp(opacity.xyz, 0.0f, 1.0f);
  float4 result = (float4)(overlay.xyz, opacity.w);
  switch (mode) {
    case TSRN_Luminosity: result = blend_luminosity(base, result); break;
    case TSRN_Color: result = blend_color(base, result); break;
    case TSRN_Normal: result = blend_normal(base, result); break;
    case TSRN_Overlay: result = blend_overlay(base, result); break;
    case TSRN_Add: result = blend_add(base, result); break;
    case TSRN_Subtract: result = blend_subtract(base, result); break;
    case TSRN_Mix: result = mix(base, overlay, opacity.w); break;
    case TSRN_Min: result = mix(base, fmin(overlay, base), opacity.w); break;
    case TSRN_Max: result = mix(base, fmax(overlay, base), opacity.w); break;
    default: break;
  }
  return (float4)(base.xyz + k * (result.xyz - base.xyz), result.w);
}

TSRN_OVERLOAD float4 blend(float4 base, float4 overlay, int mode, float4 opacity) {
  return blend4(base, overlay, mode, opacity);
}

TSRN_OVERLOAD float4 blend(float4 base, float4 overlay, int mode, float opacity) {
  return blend4(base, overlay, mode, (float4)(opacity));
}

TSRN_OVERLOAD float3 blend(float3 base, float3 overlay, int mode, float opacity) {
  return blend4((float4)(base, 1.0f), (float4)(overlay, 1.0f), mode, (float4)(opacity)).xyz;
}
