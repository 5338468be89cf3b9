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

// A strip of FINITE_STRIP texels of a row per work item (framework/StripKernel.h), read and
// written without a sampler: the image calls are the whole cost.
#define FINITE_STRIP 16

__kernel void kernel_finite_source(__read_only image2d_t source, __write_only image2d_t destination) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * FINITE_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int n = min(FINITE_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j) {
    const int2 at = (int2)(x0 + j, y);
    write_imagef(destination, at, finite_texel(read_imagef(source, at)));
  }
}
