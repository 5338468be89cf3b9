// Gamma curves of the stream colour spaces (TSRN_GammaParameters), on one channel of a strip of
// texels. Forward leaves the working encoding, inverse enters it; below their breaks both are
// linear. Divisions by a parameter are products with its scalar reciprocal: a vector division
// may become a reciprocal estimate under the programs' fast-maths options.
#include "gpu/kernels/common.cl"

TSRN_INLINE float16 stream_gamma_forward(float16 x, TSRN_GammaParameters p) {
  float16 curve = p.lin_side_slope * pow(fmax(x, 0.0f), (float16)(p.base)) - p.lin_side_offset;
  return select(curve, x * p.lin_side_coeff, isless(x, (float16)(p.lin_side_break)));
}

TSRN_INLINE float16 stream_gamma_inverse(float16 x, TSRN_GammaParameters p) {
  const float over_slope = 1.0f / p.lin_side_slope, over_coeff = 1.0f / p.lin_side_coeff;
  float16 curve = pow(fmax((x + p.lin_side_offset) * over_slope, 0.0f), (float16)(1.0f / p.base));
  return select(curve, x * over_coeff, isless(x, (float16)(p.gamma_side_break)));
}
