// Gamma curves of the stream colour spaces (TSRN_GammaParameters). Forward leaves the working
// encoding, inverse enters it; below their breaks both are linear.
#include "gpu/kernels/common.cl"

TSRN_INLINE float4 stream_gamma_forward(float4 x, TSRN_GammaParameters p) {
  float4 curve = p.lin_side_slope * pow(fmax(x, 0.0f), (float4)(p.base)) - p.lin_side_offset;
  return select(curve, x * p.lin_side_coeff, isless(x, (float4)(p.lin_side_break)));
}

TSRN_INLINE float4 stream_gamma_inverse(float4 x, TSRN_GammaParameters p) {
  float4 curve = pow(fmax((x + p.lin_side_offset) / p.lin_side_slope, 0.0f), (float4)(1.0f / p.base));
  return select(curve, x / p.lin_side_coeff, isless(x, (float4)(p.gamma_side_break)));
}
