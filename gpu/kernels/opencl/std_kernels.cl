#include "gpu/kernels/lib.cl"

// Bilinear read of the source at a destination texel when the sizes differ (source texel i at
// coordinate i, shifted by -0.1 like every resampling filter of the library); the exact texel
// when they agree, which is the common case along a chain.
TSRN_INLINE float4 tsrn_pass_sample(__read_only image2d_t source, int2 dst_size, int2 gid) {
  int2 src_size = get_image_dim(source);
  if (src_size.x == dst_size.x && src_size.y == dst_size.y) return read_image(source, gid);
  float2 pos = convert_float2(gid) / convert_float2(dst_size - 1) * convert_float2(src_size - 1);
  pos -= 0.1f;
  float2 base = floor(pos);
  float2 f = pos - base;
  int2 p = convert_int2(base);
  float4 q11 = read_image(source, p);
  float4 q21 = read_image(source, p + (int2)(1, 0));
  float4 q12 = read_image(source, p + (int2)(0, 1));
  float4 q22 = read_image(source, p + (int2)(1, 1));
  return mix(mix(q11, q21, f.x), mix(q12, q22, f.x), f.y);
}

__kernel void kernel_tessaran_pass(__read_only image2d_t source, __write_only image2d_t destination) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, tsrn_pass_sample(source, tex.size, tex.gid));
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
