// The encoding film profile tables expect: sRGB-encoded values of the linear light that a
// gamma 2.2 frame stands for (direction false), and back (direction true). A work item takes a
// strip of sixteen texels (PointStrip.cl).
#include "framework/shaders/shared/ColorUtils.cl"
#include "framework/shaders/shared/PointStrip.cl"

TSRN_INLINE float16 clut_normalize16(float16 c, uint direction) {
  return direction ? ZVQsrgb_decode16(rec709_linear_to_rec709_gamma22_16(c))
                   : ZVQsrgb_encode16(rec709_gamma22_to_rec709_linear16(c));
}

TSRN_INLINE TSRN_Strip clut_normalize_strip16(TSRN_Strip c, uint direction) {
  c.r = clut_normalize16(c.r, direction);
  c.g = clut_normalize16(c.g, direction);
  c.b = clut_normalize16(c.b, direction);
  return c;
}

__kernel void kernel_tessaran_clut_normalize(__read_only image2d_t source, __write_only image2d_t destination,
                                             uint direction) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y, clut_normalize_strip16(c, direction));
}
