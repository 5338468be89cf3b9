// Conversion of a frame between a stream colour space and the working encoding.
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/stream_space.cl"

__kernel void kernel_stream_transform_ext(__read_only image2d_t source, __write_only image2d_t destination,
                                          __read_only image3d_t transform_lut, TSRN_GammaParameters gamma_params,
                                          TSRN_LogParameters log_params, float16 cs_forward_matrix,
                                          float16 cs_inverse_matrix, int direction, uint transform_lut_enabled,
                                          uint transform_function_enabled, float impact) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 in = sampled_color(source, size, gid);
  float4 c = in;
  if (transform_function_enabled) c = stream_apply_function(c, gamma_params, log_params, direction);
  if (transform_lut_enabled) c = stream_apply_lut(c, transform_lut);
  c = mix(clamp(in, 0.0f, 1.0f), c, impact);
  write_imagef(destination, gid, (float4)(c.xyz, in.w));
}
