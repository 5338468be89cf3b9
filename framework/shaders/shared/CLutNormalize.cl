// The encoding film profile tables expect: sRGB-encoded values of the linear light that a
// gamma 2.2 frame stands for (direction false), and back (direction true).
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/ColorUtils.cl"

__kernel void kernel_tessaran_clut_normalize(__read_only image2d_t source, __write_only image2d_t destination,
                                             uint direction) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  const float3 rgb = direction ? ZVQsrgb2rgb(rec709_linear_to_rec709_gamma22(c.xyz))
                               : ZVQrgb2srgb(rec709_gamma22_to_rec709_linear(c.xyz));
  write_imagef(destination, gid, (float4)(rgb, c.w));
}
