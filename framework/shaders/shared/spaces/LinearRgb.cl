#include "gpu/kernels/lib.cl"

// Linear Rec.709 (D65) and CIE XYZ, the standard sRGB matrices; alpha passes through.
TSRN_INLINE float4 rgb_to_xyzw(float4 c) {
  return (float4)(0.4123907992659593f * c.x + 0.357584339383878f * c.y + 0.1804807884018343f * c.z,
                  0.21263900587151036f * c.x + 0.715168678767756f * c.y + 0.07219231536073371f * c.z,
                  0.01933081871559185f * c.x + 0.11919477979462599f * c.y + 0.9505321522496606f * c.z,
                  c.w);
}

TSRN_INLINE float4 xyzw_to_rgb(float4 c) {
  return (float4)(3.240969941904523f * c.x - 1.5373831775700941f * c.y - 0.4986107602930035f * c.z,
                  -0.9692436362808796f * c.x + 1.8759675015077202f * c.y + 0.04155505740717559f * c.z,
                  0.05563007969699366f * c.x - 0.20397695888897652f * c.y + 1.0569715142428786f * c.z,
                  c.w);
}

TSRN_INLINE float rec2020_gamma_decode_c(float v) {
  return v < 0.08145f ? v / 4.5f : pow((v + 0.099f) / 1.099f, 1.0f / 0.45f);
}
TSRN_INLINE float rec2020_gamma_encode_c(float l) {
  return l < 0.0181f ? 4.5f * l : 1.099f * pow(l, 0.45f) - 0.099f;
}
TSRN_INLINE float4 rec2020_gamma_decode(float4 c) {
  return (float4)(rec2020_gamma_decode_c(c.x), rec2020_gamma_decode_c(c.y),
                  rec2020_gamma_decode_c(c.z), c.w);
}
TSRN_INLINE float4 rec2020_gamma_encode(float4 c) {
  return (float4)(rec2020_gamma_encode_c(c.x), rec2020_gamma_encode_c(c.y),
                  rec2020_gamma_encode_c(c.z), c.w);
}
