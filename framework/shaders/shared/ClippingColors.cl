// Clipping display: blue at or below the low luminance threshold, red at or above the high one.
// Blue is tested first, so with low >= high it wins up to `low`.
#include "gpu/kernels/resample.cl"

__kernel void kernel_clipping_colors(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
                                     float low, float high) {
  int2 size = (int2)(get_image_width(outTexture), get_image_height(outTexture));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 c = sampled_color(inTexture, size, gid);
  float l = dot(c.xyz, kZVQ_Y_YCbCr_factor);
  float3 rgb = c.xyz;
  rgb = l >= high ? (float3)(1.0f, 0.0f, 0.0f) : rgb;
  rgb = l <= low ? (float3)(0.0f, 0.0f, 1.0f) : rgb;
  write_imagef(outTexture, gid, (float4)(rgb, c.w));
}
