// The print's saturation: the colour is blended over its own grey with the saturation as the
// opacity of the normal blend (which weighs it twice). A work item takes a strip of sixteen
// texels (PointStrip.cl).
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/PointStrip.cl"

TSRN_INLINE TSRN_Strip film_saturation16(TSRN_Strip c, float level, float saturation) {
  const float16 g = blend_lum16(c.r, c.g, c.b);
  float16 r = c.r, gr = c.g, b = c.b;
  blend16(g + (c.r - g) * level, g + (c.g - g) * level, g + (c.b - g) * level, (float16)(1.0f), &r, &gr, &b,
          TSRN_Normal, (float16)(saturation), &c.a);
  c.r = r, c.g = gr, c.b = b;
  return c;
}

__kernel void kernel_film_saturation(__read_only image2d_t source, __write_only image2d_t destination, float level,
                                     float saturation) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y, film_saturation16(c, level, saturation));
}
