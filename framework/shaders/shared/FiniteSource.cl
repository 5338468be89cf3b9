// The host's frame made finite before the chain reads it (framework/FiniteSource.h).

#include "gpu/kernels/common.cl"

// Largest finite half float: every value the chain keeps stays finite in half-float textures.
#define FINITE_SOURCE_LIMIT 65504.0f

// Finite by the bits (exponent not all ones): the program is built with unsafe maths, under
// which a compiler may take isnan or isinf of a float as always false.
TSRN_INLINE float4 finite_texel(float4 c) {
  const int4 finite = (as_int4(c) & (int4)(0x7fffffff)) < (int4)(0x7f800000);
  c = select((float4)(0.0f), c, finite);
  return clamp(c, -FINITE_SOURCE_LIMIT, FINITE_SOURCE_LIMIT);
}

__kernel void kernel_finite_source(__read_only image2d_t source, __write_only image2d_t destination) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, finite_texel(read_image(source, tex.gid)));
}
