// A stream colour space's transform function and table, applied to one colour.
#include "gpu/kernels/stream_gamma.cl"
#include "gpu/kernels/stream_log.cl"

// Cube tables hold the output for input k / (N - 1) at texel k, so they are read at texel
// centres and clamped to the edge: values above 1 must stay at the top of the table, not fold
// back into it.
__constant sampler_t stream_lut_sampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

TSRN_INLINE float4 stream_apply_function(float4 c, TSRN_GammaParameters gamma, TSRN_LogParameters log_params,
                                         int direction) {
  if (direction == TSRN_Forward) {
    if (log_params.enabled) c = stream_log_forward(c, log_params);
    if (gamma.enabled) c = stream_gamma_forward(c, gamma);
  } else {
    if (gamma.enabled) c = stream_gamma_inverse(c, gamma);
    if (log_params.enabled) c = stream_log_inverse(c, log_params);
  }
  return c;
}

TSRN_INLINE float4 stream_apply_lut(float4 c, __read_only image3d_t lut) {
  float3 n = (float3)((float)get_image_width(lut), (float)get_image_height(lut), (float)get_image_depth(lut));
  float3 p = (clamp(c.xyz, 0.0f, 1.0f) * (n - 1.0f) + 0.5f) / n;
  return read_imagef(lut, stream_lut_sampler, (float4)(p, 0.0f));
}
