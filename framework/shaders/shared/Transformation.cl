// Moves, rotates and scales an image about its centre, keeping the pixel aspect; what falls
// outside the source is opaque black.
#include "gpu/kernels/rgba_plane.cl"

#define TRANSFORMATION_STRIP RGBA_PLANE_STRIP

// The source is read from its RGBA plane (of plane_size): bilinear between texel centres with
// reads clamped to the edge, which over the positions read ([0, 1] in normalised coordinates)
// is the linear, mirrored-repeat sampler. Each work-item filters a strip of TRANSFORMATION_STRIP
// texels of one row in float16 lanes; only the plane's loads and the writes go texel by texel.
__kernel void kernel_transformation(__global const float* plane, int2 plane_size, int half_plane,
                                    __write_only image2d_t destination,
                                    float scale_x, float scale_y, float x, float y, float angle) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int x0 = (int)get_global_id(0) * TRANSFORMATION_STRIP, row = (int)get_global_id(1);
  if (x0 >= size.x || row >= size.y) return;
  const int n = min(TRANSFORMATION_STRIP, size.x - x0);
  float ix = scale_x > 0.0f ? 1.0f / scale_x : 100000.0f;
  float iy = scale_y > 0.0f ? 1.0f / scale_y : 100000.0f;
  float2 fsize = convert_float2(size);
  float aspect = (fsize.x * scale_x) / (fsize.y * scale_y);
  // Texel centres in normalised coordinates: with no shift, turn or scale every texel reads
  // itself exactly instead of a stretched, half-texel-blurred copy.
  const float16 u = ((float16)((float)x0) + RGBA_PLANE_LANES + 0.5f) / fsize.x + x - 0.5f;
  float v = ((float)row + 0.5f) / fsize.y + y - 0.5f;
  v /= aspect;
  float s = sin(angle), c = cos(angle);
  const float16 px = ix * (c * u + s * v) + 0.5f;
  const float16 py = iy * (-s * u + c * v) * aspect + 0.5f;
  // Positions in source texels, centres at whole numbers.
  const float16 sx = px * fsize.x, sy = py * fsize.y;
  const float16 tx = floor(sx), ty = floor(sy);
  // Written so that a position that is not a number (a scale or angle of inf or NaN) is
  // outside too and never reaches the filter's weights.
  const int16 inside = tx >= 0.0f && ty >= 0.0f && tx < fsize.x && ty < fsize.y;
  float16 r, g, b, a;
  rgba_plane_bilinear16(plane, half_plane, select((float16)(0.0f), sx - 0.5f, inside),
                        select((float16)(0.0f), sy - 0.5f, inside), (int16)(0), plane_size, &r, &g, &b, &a);
  float cr[TRANSFORMATION_STRIP], cg[TRANSFORMATION_STRIP], cb[TRANSFORMATION_STRIP], ca[TRANSFORMATION_STRIP];
  vstore16(select((float16)(0.0f), r, inside), 0, cr);
  vstore16(select((float16)(0.0f), g, inside), 0, cg);
  vstore16(select((float16)(0.0f), b, inside), 0, cb);
  vstore16(select((float16)(1.0f), a, inside), 0, ca);
  for (int k = 0; k < n; ++k) write_imagef(destination, (int2)(x0 + k, row), (float4)(cr[k], cg[k], cb[k], ca[k]));
}
