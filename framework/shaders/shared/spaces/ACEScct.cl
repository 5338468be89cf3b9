#include "gpu/kernels/lib.cl"
#include "framework/shaders/shared/spaces/LinearRgb.cl"

// ACEScct (S-2016-001) and the AP0/AP1 primaries of the ACES documents; alpha passes through.
#define ACES_CC_MIN (-0.35844748858447484f)
#define ACES_CC_MAX 1.4679963120447153f
#define NORM_CC_MIN ACES_CC_MIN
#define NORM_CC_MAX ACES_CC_MAX
#define ACES_CCT_MAX ACES_CC_MAX
#define ACES_CCT_MIN 0.0729055341958355f
#define ACES_C1 0.0078125f
#define ACES_C2 10.5402377416545f
#define ACES_C3 0.155251141552511f

TSRN_INLINE float acescct_to_acescg_c(float c) {
  if (c <= ACES_C3) return (c - ACES_CCT_MIN) / ACES_C2;
  if (c < ACES_CCT_MAX) return exp2(17.52f * c - 9.72f);
  return 65504.0f;
}

TSRN_INLINE float acescg_to_acescct_c(float c) {
  if (c <= ACES_C1) return ACES_C2 * c + ACES_CCT_MIN;
  return (log2(c) + 9.72f) / 17.52f;
}

TSRN_INLINE float4 acescct_to_acescg(float4 c) {
  return (float4)(acescct_to_acescg_c(c.x), acescct_to_acescg_c(c.y), acescct_to_acescg_c(c.z), c.w);
}
TSRN_INLINE float4 acescg_to_acescct(float4 c) {
  return (float4)(acescg_to_acescct_c(c.x), acescg_to_acescct_c(c.y), acescg_to_acescct_c(c.z), c.w);
}

TSRN_INLINE float4 acescg_to_xyzw(float4 c) {
  return (float4)(0.6624541811f * c.x + 0.1340042065f * c.y + 0.1561876870f * c.z,
                  0.2722287168f * c.x + 0.6740817658f * c.y + 0.0536895174f * c.z,
                  -0.0055746495f * c.x + 0.0040607335f * c.y + 1.0103391003f * c.z, c.w);
}
TSRN_INLINE float4 xyzw_to_acescg(float4 c) {
  return (float4)(1.6410233797f * c.x - 0.3248032942f * c.y - 0.2364246952f * c.z,
                  -0.6636628587f * c.x + 1.6153315917f * c.y + 0.0167563477f * c.z,
                  0.0117218943f * c.x - 0.0082844420f * c.y + 0.9883948585f * c.z, c.w);
}
TSRN_INLINE float4 aces_ap0_to_xyzw(float4 c) {
  return (float4)(0.9525523959f * c.x + 0.0000936786f * c.z,
                  0.3439664498f * c.x + 0.7281660966f * c.y - 0.0721325464f * c.z,
                  1.0088251844f * c.z, c.w);
}
TSRN_INLINE float4 xyzw_to_aces_ap0(float4 c) {
  return (float4)(1.0498110175f * c.x - 0.0000974845f * c.z,
                  -0.4959030231f * c.x + 1.3733130458f * c.y + 0.0982400361f * c.z,
                  0.9912520182f * c.z, c.w);
}

TSRN_INLINE float4 aces_ap0_to_acescct(float4 c) {
  return acescg_to_acescct(xyzw_to_acescg(aces_ap0_to_xyzw(c)));
}
TSRN_INLINE float4 acescct_to_aces_ap0(float4 c) {
  return xyzw_to_aces_ap0(acescg_to_xyzw(acescct_to_acescg(c)));
}

TSRN_INLINE float4 normalize_acescct(float4 v, float4 vmin, float4 vmax) {
  return (v - vmin) / (vmax - vmin);
}
TSRN_INLINE float4 denormalize_acescct(float4 v, float4 vmin, float4 vmax) {
  return v * (vmax - vmin) + vmin;
}

TSRN_INLINE float4 acescct_to_linear_rgb(float4 c) {
  float4 lo = (float4)(NORM_CC_MIN, NORM_CC_MIN, NORM_CC_MIN, 0.0f);
  float4 hi = (float4)(NORM_CC_MAX, NORM_CC_MAX, NORM_CC_MAX, 1.0f);
  float4 cct = denormalize_acescct(c, lo, hi);
  return rec2020_gamma_encode(xyzw_to_rgb(acescg_to_xyzw(acescct_to_acescg(cct))));
}
TSRN_INLINE float4 linear_rgb_to_acescct(float4 c) {
  float4 lo = (float4)(NORM_CC_MIN, NORM_CC_MIN, NORM_CC_MIN, 0.0f);
  float4 hi = (float4)(NORM_CC_MAX, NORM_CC_MAX, NORM_CC_MAX, 1.0f);
  float4 cct = acescg_to_acescct(xyzw_to_acescg(rgb_to_xyzw(rec2020_gamma_decode(c))));
  return normalize_acescct(cct, lo, hi);
}
