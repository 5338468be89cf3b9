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

// blend4 on sixteen colours at once, one vector per channel (the strip kernels' form): the
// normal, luminosity and colour modes run on the lanes with the formulas above; the other modes
// go lane by lane through blend4 itself. The base alpha is ba, the layer's alpha (and the weight
// of the result) the opacity; the result's alpha is left in *ra.
TSRN_INLINE float16 blend_lum16(float16 r, float16 g, float16 b) {
  return r * kZVQ_Y_YCbCr_factor.x + g * kZVQ_Y_YCbCr_factor.y + b * kZVQ_Y_YCbCr_factor.z;
}

TSRN_INLINE void clipcolor16(float16* r, float16* g, float16* b) {
  const float16 l = blend_lum16(*r, *g, *b);
  const float16 n = fmin(fmin(*r, *g), *b);
  const float16 x = fmax(fmax(*r, *g), *b);
  const float16 dn = l - n;
  const int16 low = n < 0.0f && dn > 1e-6f;
  const float16 kl = l / dn;
  *r = select(*r, l + (*r - l) * kl, low);
  *g = select(*g, l + (*g - l) * kl, low);
  *b = select(*b, l + (*b - l) * kl, low);
  const float16 dx = x - l;
  const int16 high = x > 1.0f && dx > 1e-6f;
  const float16 kh = (1.0f - l) / dx;
  *r = select(*r, l + (*r - l) * kh, high);
  *g = select(*g, l + (*g - l) * kh, high);
  *b = select(*b, l + (*b - l) * kh, high);
}

// setlum(c, l) of the scalar form, in place.
TSRN_INLINE void setlum16(float16* r, float16* g, float16* b, float16 l) {
  const float16 d = l - blend_lum16(*r, *g, *b);
  *r += d;
  *g += d;
  *b += d;
  clipcolor16(r, g, b);
}

TSRN_INLINE void blend16(float16 br, float16 bg, float16 bb, float16 ba, float16* r, float16* g, float16* b,
                         int mode, float16 opacity, float16* ra) {
  const float16 k = clamp(opacity, 0.0f, 1.0f);
  float16 xr = *r, xg = *g, xb = *b, xa = opacity;
  if (mode == TSRN_Normal) {
    const float16 a = opacity + ba * (1.0f - opacity);
    const float16 divisor = select(a, a + 1.0f, a <= 0.0f);
    const float16 w = ba * (1.0f - opacity);
    xr = clamp((xr * opacity + br * w) / divisor, 0.0f, 1.0f);
    xg = clamp((xg * opacity + bg * w) / divisor, 0.0f, 1.0f);
    xb = clamp((xb * opacity + bb * w) / divisor, 0.0f, 1.0f);
    xa = clamp(a, 0.0f, 1.0f);
  } else if (mode == TSRN_Luminosity || mode == TSRN_Color) {
    // Luminosity: the base's colour at the layer's lightness; colour: the reverse.
    const bool luminosity = mode == TSRN_Luminosity;
    float16 sr = luminosity ? br : xr, sg = luminosity ? bg : xg, sb = luminosity ? bb : xb;
    setlum16(&sr, &sg, &sb, luminosity ? blend_lum16(xr, xg, xb) : blend_lum16(br, bg, bb));
    xr = br * (1.0f - opacity) + sr * opacity;
    xg = bg * (1.0f - opacity) + sg * opacity;
    xb = bb * (1.0f - opacity) + sb * opacity;
    xa = ba;
  } else {
    float pr[16], pg[16], pb[16], pa[16], qr[16], qg[16], qb[16], qo[16];
    vstore16(br, 0, pr), vstore16(bg, 0, pg), vstore16(bb, 0, pb), vstore16(ba, 0, pa);
    vstore16(xr, 0, qr), vstore16(xg, 0, qg), vstore16(xb, 0, qb), vstore16(opacity, 0, qo);
    for (int j = 0; j < 16; ++j) {
      const float4 o = blend4((float4)(pr[j], pg[j], pb[j], pa[j]), (float4)(qr[j], qg[j], qb[j], 1.0f), mode,
                              (float4)(qo[j]));
      pr[j] = o.x, pg[j] = o.y, pb[j] = o.z, pa[j] = o.w;
    }
    *r = vload16(0, pr), *g = vload16(0, pg), *b = vload16(0, pb), *ra = vload16(0, pa);
    return;
  }
  *r = br + k * (xr - br);
  *g = bg + k * (xg - bg);
  *b = bb + k * (xb - bb);
  *ra = xa;
}
