// The four resample kernels of ResampleKernel: unlike sampled_color they always filter, also
// when source and destination have the same size.
#include "gpu/kernels/resample.cl"

#define TSRN_RESAMPLE_PROLOGUE                                                              \
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));         \
  int2 gid = (int2)(get_global_id(0), get_global_id(1));                                   \
  if (gid.x >= size.x || gid.y >= size.y) return;                                          \
  float2 p = tsrn_resample_coord(tsrn_image_size(source), size, gid);

__kernel void kernel_bilinear(__read_only image2d_t source, __write_only image2d_t destination) {
  TSRN_RESAMPLE_PROLOGUE
  write_imagef(destination, gid, tex2D_bilinear(source, p.x, p.y));
}

__kernel void kernel_bicubic(__read_only image2d_t source, __write_only image2d_t destination) {
  TSRN_RESAMPLE_PROLOGUE
  write_imagef(destination, gid, tex2D_bicubic(source, p.x, p.y));
}

__kernel void kernel_smooth_bicubic(__read_only image2d_t source, __write_only image2d_t destination) {
  TSRN_RESAMPLE_PROLOGUE
  write_imagef(destination, gid, tex2D_smooth_bicubic(source, p.x, p.y));
}

__kernel void kernel_box_average(__read_only image2d_t source, __write_only image2d_t destination) {
  TSRN_RESAMPLE_PROLOGUE
  write_imagef(destination, gid, tex2D_box_average(source, p.x, p.y));
}
