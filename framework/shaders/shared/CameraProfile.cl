// A camera profile: the footage looked up in the profile's cube table.
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/resample.cl"

__kernel void kernel_tessaran_camera_profile(__read_only image2d_t source, __write_only image2d_t destination,
                                             __read_only image3d_t table) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  write_imagef(destination, gid, (float4)(sample3DLut(c.xyz, table), c.w));
}
