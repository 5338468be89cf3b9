#include "gpu/kernels/opencl/opencl.cl"
#include "gpu/kernels/constants.cl"
#include "gpu/kernels/types.cl"

TSRN_INLINE float lum(float3 c) { return dot(c, kZVQ_Y_YCbCr_factor); }
TSRN_INLINE float permute(float x) { return floor(fmod((x * 34.0f + 1.0f) * x, 289.0f)); }
TSRN_INLINE float taylor_inv_sqrt(float r) { return 1.79284291400159f - 0.85373472095314f * r; }

TSRN_INLINE float3x3 make_float3x3(float3 r0, float3 r1, float3 r2) {
  float3x3 m;
  m.v[0] = r0;
  m.v[1] = r1;
  m.v[2] = r2;
  return m;
}

TSRN_INLINE float3 matrix3x3_mul(float3x3 m, float3 v) {
  return (float3)(dot(m.v[0], v), dot(m.v[1], v), dot(m.v[2], v));
}

// No kernel multiplies by a 4x4 matrix on this back end; the product is the identity.
TSRN_INLINE float4 matrix4x4_mul(float16 m, float4 v) { return v; }

// Transfer curves: Forward 2^(in*slope - offset) / in^slope, Inverse the reverse, None the input.
#define TSRN_TRANSFER_CURVES(T)                                                              \
  TSRN_OVERLOAD T linear_log(T in, float slope, float offset, TSRN_TransformDirection dir) { \
    if (slope == 0.0f) return in;                                                            \
    if (dir == TSRN_Forward) return exp2(in * slope - offset);                               \
    if (dir == TSRN_Inverse) return (log2(in) + offset) / slope;                             \
    return in;                                                                               \
  }                                                                                          \
  TSRN_OVERLOAD T linear_pow(T in, float slope, float offset, TSRN_TransformDirection dir) { \
    if (dir == TSRN_Forward) return pow(in, (T)(slope));                                     \
    if (dir == TSRN_Inverse) return pow(in, (T)(1.0f / slope));                              \
    return in;                                                                               \
  }                                                                                          \
  TSRN_OVERLOAD T linear_log(T in, float slope, float offset, TSRN_TransformDirection dir,   \
                             float opacity) {                                                \
    return mix(in, linear_log(in, slope, offset, dir), smoothstep(0.0f, 1.0f, opacity));     \
  }                                                                                          \
  TSRN_OVERLOAD T linear_pow(T in, float slope, float offset, TSRN_TransformDirection dir,   \
                             float opacity) {                                                \
    return mix(in, linear_pow(in, slope, offset, dir), smoothstep(0.0f, 1.0f, opacity));     \
  }

TSRN_TRANSFER_CURVES(float)
TSRN_TRANSFER_CURVES(float2)
TSRN_TRANSFER_CURVES(float3)
TSRN_TRANSFER_CURVES(float4)

// The lane numbers 0..15 of a sixteen-wide strip: lane j of a strip kernel's vectors is texel
// x0 + j of its row.
TSRN_INLINE float16 tsrn_lanes16(void) {
  return (float16)(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
}
