// Perspective warp by a 3 x 3 matrix stored row by row; y runs upwards in the matrix's space.
#include "gpu/kernels/resample.cl"

__kernel void kernel_warp(__read_only image2d_t source, __write_only image2d_t destination,
                          __global const float* warp_array) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  __global const float* m = warp_array;
  // Texel centres: an identity matrix then lands in the middle of each texel instead of on its
  // edge, where rounding would pick the neighbour for some texels.
  float x = ((float)gid.x + 0.5f) / size.x;
  float y = 1.0f - ((float)gid.y + 0.5f) / size.y;
  float d = m[2] * x + m[5] * y + m[8];
  float u = (m[0] * x + m[3] * y + m[6]) / d;
  float v = 1.0f - (m[1] * x + m[4] * y + m[7]) / d;
  float2 p = (float2)(u * size.x, v * size.y);
  if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < size.x && p.y < size.y)) {
    write_imagef(destination, gid, (float4)(0.0f, 0.0f, 0.0f, 1.0f));
    return;
  }
  write_imagef(destination, gid, sampled_color(source, size, convert_int2(floor(p))));
}
