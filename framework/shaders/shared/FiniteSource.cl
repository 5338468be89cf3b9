// The host's frame made finite before the chain reads it (framework/FiniteSource.h).

#include "gpu/kernels/finite.cl"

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
