// Log curves of the stream colour spaces (TSRN_LogParameters). The log `base` field is carried
// for the record's sake; the curves use log2_base.
#include "gpu/kernels/common.cl"

TSRN_INLINE float4 stream_log_forward(float4 x, TSRN_LogParameters p) {
  float4 curve = (exp2((x - p.log_side_offset) * p.log2_base / p.log_side_slope) - p.lin_side_offset) /
                 p.lin_side_slope;
  return select(curve, (x - p.linear_offset) / p.linear_slope, isless(x, (float4)(p.log_side_break)));
}

TSRN_INLINE float4 stream_log_inverse(float4 x, TSRN_LogParameters p) {
  float4 curve = log2(fmax((float4)(FLT_MIN), x * p.lin_side_slope + p.lin_side_offset)) * p.log_side_slope /
                     p.log2_base + p.log_side_offset;
  return select(curve, p.linear_slope * x + p.linear_offset, isless(x, (float4)(p.lin_side_break)));
}
