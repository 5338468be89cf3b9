// Levels of the film look: black and white points stretched to 0 and 1, blended back with the
// chosen mode. A work item takes a strip of sixteen texels (PointStrip.cl).
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/PointStrip.cl"

// With both points equal the stretch is a step at the point: brighter channels give 1, the
// point itself and darker channels 0 (the limit of the stretch from either side of it).
TSRN_INLINE float16 expand_levels16(float16 c, float black_point, float white_point) {
  const float range = white_point - black_point;
  if (fabs(range) < 1e-6f) return select((float16)(0.0f), (float16)(1.0f), isgreater(c, (float16)(black_point)));
  return clamp((c - black_point) / range, 0.0f, 1.0f);
}

TSRN_INLINE TSRN_Strip film_expand16(TSRN_Strip c, float black_point, float white_point, float impact, int mode) {
  float16 r = expand_levels16(c.r, black_point, white_point), g = expand_levels16(c.g, black_point, white_point),
          b = expand_levels16(c.b, black_point, white_point), a;
  blend16(c.r, c.g, c.b, c.a, &r, &g, &b, mode, (float16)(impact), &a);
  c.r = r, c.g = g, c.b = b;
  return c;
}

__kernel void kernel_film_expand(__read_only image2d_t source, __write_only image2d_t destination, float black_point,
                                 float white_point, float impact, int mode) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y, film_expand16(c, black_point, white_point, impact, mode));
}
