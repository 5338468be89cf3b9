// Moves, rotates and scales an image about its centre, keeping the pixel aspect; what falls
// outside the source is opaque black.
#include "gpu/kernels/common.cl"

__kernel void kernel_transformation(__read_only image2d_t source, __write_only image2d_t destination,
                                    float scale_x, float scale_y, float x, float y, float angle) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float ix = scale_x > 0.0f ? 1.0f / scale_x : 100000.0f;
  float iy = scale_y > 0.0f ? 1.0f / scale_y : 100000.0f;
  float2 fsize = convert_float2(size);
  float aspect = (fsize.x * scale_x) / (fsize.y * scale_y);
  // Texel centres in normalised coordinates: with no shift, turn or scale every texel reads
  // itself exactly instead of a stretched, half-texel-blurred copy.
  float2 uv = (convert_float2(gid) + 0.5f) / fsize + (float2)(x, y) - 0.5f;
  uv.y /= aspect;
  float s = sin(angle), c = cos(angle);
  uv = (float2)(ix * (c * uv.x + s * uv.y), iy * (-s * uv.x + c * uv.y));
  uv.y *= aspect;
  float2 p = uv + 0.5f;
  float2 t = floor(p * fsize);
  // Written so that a position that is not a number (a scale or angle of inf or NaN) is
  // outside too and never reaches the sampler.
  if (!(t.x >= 0.0f && t.y >= 0.0f && t.x < fsize.x && t.y < fsize.y)) {
    write_imagef(destination, gid, (float4)(0.0f, 0.0f, 0.0f, 1.0f));
    return;
  }
  write_imagef(destination, gid, read_imagef(source, linear_normalized_sampler, p));
}
