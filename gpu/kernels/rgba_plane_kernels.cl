// Fills an RGBA plane (rgba_plane.cl) from an image of its size: each work-item copies a strip
// of RGBA_PLANE_STRIP texels of one row.
#include "gpu/kernels/rgba_plane.cl"

__kernel void kernel_rgba_plane(__read_only image2d_t source, __global float* plane, int half_plane) {
  const int2 size = get_image_dim(source);
  const int x0 = (int)get_global_id(0) * RGBA_PLANE_STRIP, y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int n = min(RGBA_PLANE_STRIP, size.x - x0);
  const size_t at = (size_t)y * (size_t)size.x + (size_t)x0;
  for (int k = 0; k < n; ++k) rgba_plane_store(plane, half_plane, at + k, read_imagef(source, (int2)(x0 + k, y)));
}
