// A stream colour space's transform function (on one channel of a strip of texels) and table
// (on one colour).
#include "gpu/kernels/stream_gamma.cl"
#include "gpu/kernels/stream_log.cl"

TSRN_INLINE float16 stream_apply_function(float16 c, TSRN_GammaParameters gamma, TSRN_LogParameters log_params,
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

// Cube tables hold the output for input k / (N - 1) at texel k, so a colour is looked up
// between the texels around c * (N - 1), clamped to the edge: values above 1 stay at the top of
// the table instead of folding back into it. The eight texels are read and blended here rather
// than by a filtering sampler, which a CPU device runs several times slower.
TSRN_INLINE float4 stream_apply_lut(float4 c, __read_only image3d_t lut) {
  int4 n = (int4)(get_image_width(lut), get_image_height(lut), get_image_depth(lut), 1);
  float4 p = (float4)(clamp(c.xyz, 0.0f, 1.0f), 0.0f) * convert_float4(n - 1);
  int4 i = clamp(convert_int4(p), (int4)(0), max(n - 2, (int4)(0)));
  float4 f = p - convert_float4(i);
  float4 c000 = read_imagef(lut, nearest_sampler, (int4)(i.x, i.y, i.z, 0));
  float4 c100 = read_imagef(lut, nearest_sampler, (int4)(i.x + 1, i.y, i.z, 0));
  float4 c010 = read_imagef(lut, nearest_sampler, (int4)(i.x, i.y + 1, i.z, 0));
  float4 c110 = read_imagef(lut, nearest_sampler, (int4)(i.x + 1, i.y + 1, i.z, 0));
  float4 c001 = read_imagef(lut, nearest_sampler, (int4)(i.x, i.y, i.z + 1, 0));
  float4 c101 = read_imagef(lut, nearest_sampler, (int4)(i.x + 1, i.y, i.z + 1, 0));
  float4 c011 = read_imagef(lut, nearest_sampler, (int4)(i.x, i.y + 1, i.z + 1, 0));
  float4 c111 = read_imagef(lut, nearest_sampler, (int4)(i.x + 1, i.y + 1, i.z + 1, 0));
  float4 c00 = mix(c000, c100, f.x), c10 = mix(c010, c110, f.x);
  float4 c01 = mix(c001, c101, f.x), c11 = mix(c011, c111, f.x);
  return mix(mix(c00, c10, f.y), mix(c01, c11, f.y), f.z);
}
