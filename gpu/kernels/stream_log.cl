// Log curves of the stream colour spaces (TSRN_LogParameters), on one channel of a strip of
// texels. The log `base` field is carried for the record's sake; the curves use log2_base.
// Divisions by a parameter are products with its scalar reciprocal (see stream_gamma.cl).
#include "gpu/kernels/common.cl"

TSRN_INLINE float16 stream_log_forward(float16 x, TSRN_LogParameters p) {
  const float k = p.log2_base / p.log_side_slope;
  const float over_lin_slope = 1.0f / p.lin_side_slope, over_linear_slope = 1.0f / p.linear_slope;
  float16 curve = (exp2((x - p.log_side_offset) * k) - p.lin_side_offset) * over_lin_slope;
  return select(curve, (x - p.linear_offset) * over_linear_slope, isless(x, (float16)(p.log_side_break)));
}

TSRN_INLINE float16 stream_log_inverse(float16 x, TSRN_LogParameters p) {
  const float k = p.log_side_slope / p.log2_base;
  float16 curve = log2(fmax((float16)(FLT_MIN), x * p.lin_side_slope + p.lin_side_offset)) * k + p.log_side_offset;
  return select(curve, p.linear_slope * x + p.linear_offset, isless(x, (float16)(p.lin_side_break)));
}
