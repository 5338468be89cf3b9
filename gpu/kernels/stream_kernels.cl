// Conversion of a frame between a stream colour space and the working encoding.
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/stream_space.cl"

// A strip of STREAM_STRIP texels of a row per work item (framework/StripKernel.h): the curves
// run on float16 lanes, one vector per channel, which the CPU device vectorises; the reads, the
// table lookups and the writes go texel by texel. A source of the destination's size is read
// without a sampler.
#define STREAM_STRIP 16

__kernel void kernel_stream_transform_ext(__read_only image2d_t source, __write_only image2d_t destination,
                                          __read_only image3d_t transform_lut, TSRN_GammaParameters gamma_params,
                                          TSRN_LogParameters log_params, float16 cs_forward_matrix,
                                          float16 cs_inverse_matrix, int direction, uint transform_lut_enabled,
                                          uint transform_function_enabled, float impact) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * STREAM_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int n = min(STREAM_STRIP, size.x - x0);
  const bool direct = all(get_image_dim(source) == size);
  float4 in[STREAM_STRIP];
  float r[STREAM_STRIP], g[STREAM_STRIP], b[STREAM_STRIP];
  for (int j = 0; j < STREAM_STRIP; ++j) {
    const int2 at = (int2)(x0 + j, y);
    in[j] = j >= n ? (float4)(0.0f) : direct ? read_imagef(source, at) : sampled_color(source, size, at);
    r[j] = in[j].x;
    g[j] = in[j].y;
    b[j] = in[j].z;
  }
  if (transform_function_enabled) {
    vstore16(stream_apply_function(vload16(0, r), gamma_params, log_params, direction), 0, r);
    vstore16(stream_apply_function(vload16(0, g), gamma_params, log_params, direction), 0, g);
    vstore16(stream_apply_function(vload16(0, b), gamma_params, log_params, direction), 0, b);
  }
  for (int j = 0; j < n; ++j) {
    float4 c = (float4)(r[j], g[j], b[j], in[j].w);
    if (transform_lut_enabled) c = stream_apply_lut(c, transform_lut);
    c = mix(clamp(in[j], 0.0f, 1.0f), c, impact);
    write_imagef(destination, (int2)(x0 + j, y), (float4)(c.xyz, in[j].w));
  }
}
