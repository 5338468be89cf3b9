// The print's saturation: the colour is blended over its own grey with the saturation as the
// opacity of the normal blend (which weighs it twice).
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"

TSRN_INLINE float4 adjust_print_saturation(float4 c, float level, float saturation) {
  const float g = dot(c.xyz, kZVQ_Y_YCbCr_factor);
  const float4 base = (float4)(g + (c.xyz - g) * level, 1.0f);
  return blend(base, c, TSRN_Normal, saturation);
}

__kernel void kernel_film_saturation(__read_only image2d_t source, __write_only image2d_t destination, float level,
                                     float saturation) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  write_imagef(destination, gid, adjust_print_saturation(sampled_color(source, size, gid), level, saturation));
}
