// Levels of the film look: black and white points stretched to 0 and 1, blended back with the
// chosen mode.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"

// With both points equal the stretch is a step at the point: brighter channels give 1, the
// point itself and darker channels 0 (the limit of the stretch from either side of it).
TSRN_INLINE float4 expand_levels(float4 c, float black_point, float white_point) {
  const float range = white_point - black_point;
  if (fabs(range) < 1e-6f) return select((float4)(0.0f), (float4)(1.0f), isgreater(c, (float4)(black_point)));
  return clamp((c - black_point) / range, 0.0f, 1.0f);
}

__kernel void kernel_film_expand(__read_only image2d_t source, __write_only image2d_t destination, float black_point,
                                 float white_point, float impact, int mode) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  const float4 r = blend(c, expand_levels(c, black_point, white_point), mode, impact);
  write_imagef(destination, gid, (float4)(r.xyz, c.w));
}
