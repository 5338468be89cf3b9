#include "gpu/kernels/lib.cl"
#include "gpu/kernels/resample.cl"

// An exact copy when source and destination have the same size, a bilinear resample otherwise
// (sampled_color). The host copies images of one description image to image instead.
__kernel void kernel_tessaran_pass(__read_only image2d_t source, __write_only image2d_t destination) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, sampled_color(source, tex.size, tex.gid));
}

__kernel void kernel_crop(__read_only image2d_t source, __write_only image2d_t destination,
                          int origin_left, int origin_top) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, read_image(source, tex.gid + (int2)(origin_left, origin_top)));
}

__kernel void kernel_flip(__read_only image2d_t source, __write_only image2d_t destination,
                          uint horizon, uint vertical) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  int2 from = tex.gid;
  if (horizon) from.x = tex.size.x - tex.gid.x - 1;
  if (vertical) from.y = tex.size.y - tex.gid.y - 1;
  write_image(destination, tex.gid, read_image(source, from));
}

// up 1: a quarter turn counter-clockwise, 2: clockwise (y pointing down the picture).
__kernel void kernel_rotate90(__read_only image2d_t source, __write_only image2d_t destination, int up) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  int2 from = tex.gid;
  if (up == 1) from = (int2)(tex.size.y - tex.gid.y - 1, tex.gid.x);
  else if (up == 2) from = (int2)(tex.gid.y, tex.size.x - tex.gid.x - 1);
  write_image(destination, tex.gid, read_image(source, from));
}
