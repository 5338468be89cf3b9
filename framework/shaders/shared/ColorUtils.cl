#include "gpu/kernels/lib.cl"
#include "framework/shaders/shared/HalationMath.cl"

// Colour conversions shared by the effect kernels. XYZ and Lab use the D65 white of 95.047,
// 100, 108.883 and the sRGB primaries; the 8-bit YUV forms are BT.601 studio range.

TSRN_INLINE float tsrn_srgb_decode(float c) {
  return c > 0.04045f ? pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}
TSRN_INLINE float tsrn_srgb_encode(float c) {
  return c > 0.0031308f ? 1.055f * pow(c, 1.0f / 2.4f) - 0.055f : 12.92f * c;
}

TSRN_INLINE float3 ZVQrgb_2_XYZ(float3 c) {
  float r = tsrn_srgb_decode(c.x), g = tsrn_srgb_decode(c.y), b = tsrn_srgb_decode(c.z);
  return (float3)(41.24f * r + 35.76f * g + 18.05f * b,
                  21.26f * r + 71.52f * g + 7.22f * b,
                  1.93f * r + 11.92f * g + 95.05f * b);
}

TSRN_INLINE float3 ZVQXYZ_2_rgb(float3 xyz) {
  float3 c = xyz / 100.0f;
  float r = 3.2406f * c.x - 1.5372f * c.y - 0.4986f * c.z;
  float g = -0.9689f * c.x + 1.8758f * c.y + 0.0415f * c.z;
  float b = 0.0557f * c.x - 0.2040f * c.y + 1.0570f * c.z;
  return clamp((float3)(tsrn_srgb_encode(r), tsrn_srgb_encode(g), tsrn_srgb_encode(b)), 0.0f, 1.0f);
}

TSRN_INLINE float tsrn_lab_f(float t) {
  return t > 0.008856f ? cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}
TSRN_INLINE float tsrn_lab_f_inv(float f) {
  float f3 = f * f * f;
  return f3 > 0.008856f ? f3 : (f - 16.0f / 116.0f) / 7.787f;
}

TSRN_INLINE float3 ZVQXYZ_2_Lab(float3 xyz) {
  float fx = tsrn_lab_f(xyz.x / kZVQ_Cielab_X);
  float fy = tsrn_lab_f(xyz.y / kZVQ_Cielab_Y);
  float fz = tsrn_lab_f(xyz.z / kZVQ_Cielab_Z);
  return (float3)(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
}

TSRN_INLINE float3 ZVQLab_2_XYZ(float3 lab) {
  float fy = (lab.x + 16.0f) / 116.0f;
  float fx = lab.y / 500.0f + fy;
  float fz = fy - lab.z / 200.0f;
  return (float3)(tsrn_lab_f_inv(fx) * kZVQ_Cielab_X, tsrn_lab_f_inv(fy) * kZVQ_Cielab_Y,
                  tsrn_lab_f_inv(fz) * kZVQ_Cielab_Z);
}

TSRN_INLINE float3 ZVQrgb2lab(float3 c) { return ZVQXYZ_2_Lab(ZVQrgb_2_XYZ(c)); }
TSRN_INLINE float3 ZVQlab2rgb(float3 c) { return ZVQXYZ_2_rgb(ZVQLab_2_XYZ(c)); }

// Hue in degrees; a grey (a = b = 0) has hue 360, not 0.
TSRN_INLINE float3 ZVQLab_2_Lch(float3 lab) {
  const float pi = 3.1415926535f;
  float h = atan2(lab.z, lab.y);
  h = h > 0.0f ? h * 180.0f / pi : 360.0f - fabs(h) * 180.0f / pi;
  return (float3)(lab.x, sqrt(lab.y * lab.y + lab.z * lab.z), h);
}

TSRN_INLINE float3 ZVQLch_2_Lab(float3 lch) {
  const float pi = 3.1415926535f;
  return (float3)(lch.x, cos(lch.z * pi / 180.0f) * lch.y, sin(lch.z * pi / 180.0f) * lch.y);
}

TSRN_INLINE float3 ZVQrgb2lch(float3 c) { return ZVQLab_2_Lch(ZVQrgb2lab(c)); }
TSRN_INLINE float3 ZVQlch2rgb(float3 c) { return ZVQlab2rgb(ZVQLch_2_Lab(c)); }

// HSV both ways, written once for a colour and for sixteen colours in float16 lanes (T is the
// scalar or vector type). Each step and mix selects between two lists of four values; written
// per component they select the same values in the same order, so both forms round alike.
#define TSRN_RGB2HSV(T, r, g, b, h, s, v)                                                   \
  do {                                                                                      \
    const T t_ = step((b), (g));                                                            \
    const T px_ = mix((b), (g), t_), py_ = mix((g), (b), t_);                               \
    const T pz_ = mix((T)(-1.0f), (T)(0.0f), t_), pw_ = mix((T)(2.0f / 3.0f), (T)(-1.0f / 3.0f), t_); \
    const T u_ = step(px_, (r));                                                            \
    const T qx_ = mix(px_, (r), u_), qy_ = py_, qz_ = mix(pw_, pz_, u_), qw_ = mix((r), px_, u_); \
    const T d_ = qx_ - min(qw_, qy_);                                                       \
    (h) = fabs(qz_ + (qw_ - qy_) / (6.0f * d_ + 1.0e-10f));                                 \
    (s) = d_ / (qx_ + 1.0e-10f);                                                            \
    (v) = qx_;                                                                              \
  } while (0)

#define TSRN_HSV2RGB_CHANNEL(T, h, s, v, k) \
  ((v) * mix((T)(1.0f), clamp(fabs((((h) + (k)) - floor((h) + (k))) * 6.0f - 3.0f) - 1.0f, 0.0f, 1.0f), (s)))

TSRN_INLINE float3 ZVQrgb2hsv(float3 c) {
  float h, s, v;
  TSRN_RGB2HSV(float, c.x, c.y, c.z, h, s, v);
  return (float3)(h, s, v);
}

TSRN_INLINE float3 ZVQhsv2rgb(float3 c) {
  return (float3)(TSRN_HSV2RGB_CHANNEL(float, c.x, c.y, c.z, 1.0f), TSRN_HSV2RGB_CHANNEL(float, c.x, c.y, c.z, 2.0f / 3.0f),
                  TSRN_HSV2RGB_CHANNEL(float, c.x, c.y, c.z, 1.0f / 3.0f));
}

// ZVQrgb2hsv and ZVQhsv2rgb on sixteen colours at once.
TSRN_INLINE void ZVQrgb2hsv16(float16 r, float16 g, float16 b, float16* h, float16* s, float16* v) {
  TSRN_RGB2HSV(float16, r, g, b, *h, *s, *v);
}
TSRN_INLINE void ZVQhsv2rgb16(float16 h, float16 s, float16 v, float16* r, float16* g, float16* b) {
  *r = TSRN_HSV2RGB_CHANNEL(float16, h, s, v, 1.0f);
  *g = TSRN_HSV2RGB_CHANNEL(float16, h, s, v, 2.0f / 3.0f);
  *b = TSRN_HSV2RGB_CHANNEL(float16, h, s, v, 1.0f / 3.0f);
}

TSRN_INLINE float rec709_gamma22_to_rec709_linear_channel(float x) {
  return x < 0.081f ? x / 4.5f : pow((x + 0.099f) / 1.099f, 1.0f / 0.45f);
}
TSRN_INLINE float rec709_linear_to_rec709_gamma22_channel(float x) {
  return x < 0.018f ? 4.5f * x : 1.099f * pow(x, 0.45f) - 0.099f;
}
TSRN_INLINE float rec2020_gamma22_to_rec2020_linear_channel(float x) {
  return x < 0.0813f ? x / 4.5f : pow((x + 0.0993f) / 1.0993f, 1.0f / 0.45f);
}
TSRN_INLINE float rec2020_linear_to_rec2020_gamma22_channel(float x) {
  return x < 0.0181f ? 4.5f * x : 1.0993f * pow(x, 0.45f) - 0.0993f;
}

TSRN_INLINE float3 rec709_gamma22_to_rec709_linear(float3 c) {
  return (float3)(rec709_gamma22_to_rec709_linear_channel(c.x),
                  rec709_gamma22_to_rec709_linear_channel(c.y),
                  rec709_gamma22_to_rec709_linear_channel(c.z));
}
TSRN_INLINE float3 rec709_linear_to_rec709_gamma22(float3 c) {
  return (float3)(rec709_linear_to_rec709_gamma22_channel(c.x),
                  rec709_linear_to_rec709_gamma22_channel(c.y),
                  rec709_linear_to_rec709_gamma22_channel(c.z));
}
TSRN_INLINE float3 rec2020_gamma22_to_rec2020_linear(float3 c) {
  return (float3)(rec2020_gamma22_to_rec2020_linear_channel(c.x),
                  rec2020_gamma22_to_rec2020_linear_channel(c.y),
                  rec2020_gamma22_to_rec2020_linear_channel(c.z));
}
TSRN_INLINE float3 rec2020_linear_to_rec2020_gamma22(float3 c) {
  return (float3)(rec2020_linear_to_rec2020_gamma22_channel(c.x),
                  rec2020_linear_to_rec2020_gamma22_channel(c.y),
                  rec2020_linear_to_rec2020_gamma22_channel(c.z));
}

TSRN_INLINE float srgb2rgb_transform(float c, float gamma) {
  return c <= 0.04045f ? c / 12.92f : pow((c + 0.055f) / 1.055f, gamma);
}
TSRN_INLINE float rgb2srgb_transform(float c, float gamma) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * pow(c, 1.0f / gamma) - 0.055f;
}
TSRN_INLINE float3 ZVQsrgb2rgb(float3 c) {
  return (float3)(srgb2rgb_transform(c.x, kZVQ_RGB2SRGB_Gamma),
                  srgb2rgb_transform(c.y, kZVQ_RGB2SRGB_Gamma),
                  srgb2rgb_transform(c.z, kZVQ_RGB2SRGB_Gamma));
}
TSRN_INLINE float3 ZVQrgb2srgb(float3 c) {
  return (float3)(rgb2srgb_transform(c.x, kZVQ_RGB2SRGB_Gamma),
                  rgb2srgb_transform(c.y, kZVQ_RGB2SRGB_Gamma),
                  rgb2srgb_transform(c.z, kZVQ_RGB2SRGB_Gamma));
}

TSRN_INLINE float3 ZVQrgb2yuv(float3 c) {
  return (float3)(0.257f * c.x + 0.504f * c.y + 0.098f * c.z + 16.0f,
                  -0.148f * c.x - 0.291f * c.y + 0.439f * c.z + 128.0f,
                  0.439f * c.x - 0.368f * c.y - 0.071f * c.z + 128.0f);
}
TSRN_INLINE float3 ZVQyuv2rgb(float3 c) {
  float y = c.x - 16.0f, u = c.y - 128.0f, v = c.z - 128.0f;
  return (float3)(1.164f * y + 1.596f * v, 1.164f * y - 0.392f * u - 0.813f * v,
                  1.164f * y + 2.017f * u);
}
TSRN_INLINE float3 ZVQrgb2yuv_n(float3 c) {
  return (float3)(0.299f * c.x + 0.587f * c.y + 0.114f * c.z,
                  -0.14713f * c.x - 0.28886f * c.y + 0.436f * c.z,
                  0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z);
}
TSRN_INLINE float3 ZVQyuv_n2rgb(float3 c) {
  return (float3)(c.x + 1.13983f * c.z, c.x - 0.39465f * c.y - 0.58060f * c.z,
                  c.x + 2.03211f * c.y);
}

// Powers of sixteen non-negative values (0^e = 0 for e > 0) through vectorising log2 and exp2:
// PoCL runs its own pow, cbrt, exp2 and log2 lane by lane, and the last-bit differences vanish
// in the half-float frames.
TSRN_INLINE float16 tsrn_pow16(float16 x, float e) { return halation_exp2(e * halation_log2(x)); }

// The same powers where only lanes of positive normal x are kept: the colour curves below
// select the power above a threshold and their linear part under it, so the checks for
// denormals, 0, negatives and NaN (a tenth of a power) would only feed lanes thrown away.
// The frames are finite by then (an infinite lane would be taken as 2^128).
TSRN_INLINE float16 tsrn_pow16_normal(float16 x, float e) {
  return halation_exp2(e * tsrn_log2_bits16(as_int16(x), (int16)(0)));
}

// ZVQrgb2lab and ZVQlab2rgb on sixteen colours at once, one vector per channel.
TSRN_INLINE float16 ZVQsrgb_decode16(float16 c) {
  return select(c / 12.92f, tsrn_pow16_normal((c + 0.055f) / 1.055f, 2.4f), c > 0.04045f);
}
TSRN_INLINE float16 ZVQsrgb_encode16(float16 c) {
  return select(12.92f * c, 1.055f * tsrn_pow16_normal(c, 1.0f / 2.4f) - 0.055f, c > 0.0031308f);
}
TSRN_INLINE float16 ZVQlab_f16(float16 t) {
  return select(7.787f * t + 16.0f / 116.0f, tsrn_pow16_normal(t, 1.0f / 3.0f), t > 0.008856f);
}
TSRN_INLINE float16 ZVQlab_f_inv16(float16 f) {
  float16 f3 = f * f * f;
  return select((f - 16.0f / 116.0f) / 7.787f, f3, f3 > 0.008856f);
}

// CIE Y (0..100) of sixteen linear sRGB colours: the one row of the sRGB to XYZ matrix that the
// lightness alone needs.
TSRN_INLINE float16 ZVQlinear2y16(float16 r, float16 g, float16 b) { return 21.26f * r + 71.52f * g + 7.22f * b; }

// The CIE f of X, Y and Z of sixteen linear sRGB colours.
TSRN_INLINE void ZVQlinear2lab_f16(float16 r, float16 g, float16 b, float16* fx, float16* fy, float16* fz) {
  *fx = ZVQlab_f16((41.24f * r + 35.76f * g + 18.05f * b) / kZVQ_Cielab_X);
  *fy = ZVQlab_f16(ZVQlinear2y16(r, g, b) / kZVQ_Cielab_Y);
  *fz = ZVQlab_f16((1.93f * r + 11.92f * g + 95.05f * b) / kZVQ_Cielab_Z);
}

// The CIE f of X, Y and Z of sixteen sRGB colours: Lab without its linear last step, for the
// callers that move the lightness and keep a and b (they add the same amount to all three).
TSRN_INLINE void ZVQrgb2lab_f16(float16 r, float16 g, float16 b, float16* fx, float16* fy, float16* fz) {
  ZVQlinear2lab_f16(ZVQsrgb_decode16(r), ZVQsrgb_decode16(g), ZVQsrgb_decode16(b), fx, fy, fz);
}

// The f of Y alone: (Lab lightness + 16) / 116.
TSRN_INLINE float16 ZVQrgb2lab_fy16(float16 r, float16 g, float16 b) {
  return ZVQlab_f16(ZVQlinear2y16(ZVQsrgb_decode16(r), ZVQsrgb_decode16(g), ZVQsrgb_decode16(b)) / kZVQ_Cielab_Y);
}

// The way back from the f of X, Y and Z to linear sRGB, neither encoded nor clamped.
TSRN_INLINE void ZVQlab_f2linear16(float16 fx, float16 fy, float16 fz, float16* r, float16* g, float16* b) {
  float16 x = ZVQlab_f_inv16(fx) * kZVQ_Cielab_X / 100.0f;
  float16 y = ZVQlab_f_inv16(fy) * kZVQ_Cielab_Y / 100.0f;
  float16 z = ZVQlab_f_inv16(fz) * kZVQ_Cielab_Z / 100.0f;
  *r = 3.2406f * x - 1.5372f * y - 0.4986f * z;
  *g = -0.9689f * x + 1.8758f * y + 0.0415f * z;
  *b = 0.0557f * x - 0.2040f * y + 1.0570f * z;
}

// The way back from the f of X, Y and Z to sRGB, clamped to [0, 1].
TSRN_INLINE void ZVQlab_f2rgb16(float16 fx, float16 fy, float16 fz, float16* r, float16* g, float16* b) {
  float16 lr, lg, lb;
  ZVQlab_f2linear16(fx, fy, fz, &lr, &lg, &lb);
  *r = clamp(ZVQsrgb_encode16(lr), 0.0f, 1.0f);
  *g = clamp(ZVQsrgb_encode16(lg), 0.0f, 1.0f);
  *b = clamp(ZVQsrgb_encode16(lb), 0.0f, 1.0f);
}

// ZVQrgb2lab on sixteen colours at once.
TSRN_INLINE void ZVQrgb2lab16(float16 r, float16 g, float16 b, float16* l, float16* la, float16* lb) {
  float16 fx, fy, fz;
  ZVQrgb2lab_f16(r, g, b, &fx, &fy, &fz);
  *l = 116.0f * fy - 16.0f;
  *la = 500.0f * (fx - fy);
  *lb = 200.0f * (fy - fz);
}

// ZVQlab2rgb on sixteen colours at once, clamped to [0, 1] like it.
TSRN_INLINE void ZVQlab2rgb16(float16 l, float16 la, float16 lb, float16* r, float16* g, float16* b) {
  float16 fy = (l + 16.0f) / 116.0f;
  ZVQlab_f2rgb16(la / 500.0f + fy, fy, fy - lb / 200.0f, r, g, b);
}

// The Rec.709 gamma 2.2 curve both ways on sixteen values.
TSRN_INLINE float16 rec709_gamma22_to_rec709_linear16(float16 x) {
  return select(x / 4.5f, tsrn_pow16_normal((x + 0.099f) / 1.099f, 1.0f / 0.45f), x >= 0.081f);
}
TSRN_INLINE float16 rec709_linear_to_rec709_gamma22_16(float16 x) {
  return select(4.5f * x, 1.099f * tsrn_pow16_normal(x, 0.45f) - 0.099f, x >= 0.018f);
}
