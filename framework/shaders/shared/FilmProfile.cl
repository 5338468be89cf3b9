// Measured film profiles: three cube tables of an under-exposed, a normally exposed and an
// over-exposed negative, mixed by the push/pull index, with the profile's compression curves
// around them.
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/resample.cl"

TSRN_INLINE float3 film_profile(float3 in, __read_only image3d_t under, __read_only image3d_t normal,
                                __read_only image3d_t over, float opacity, float iso_index, float mixing_opacity,
                                uint compression_enabled, float compression_impact, uint compensate_paper) {
  float3 x = in;
  if (compression_enabled) x = in + ((0.9f * in + 0.1f) - in) * compression_impact;
  float3 r = sample3DLut(x, normal);
  // At iso 0 the weight of the neighbouring table is exactly 0: it is not read at all.
  const float k = 1.0f - mixing_opacity;
  if (k != 0.0f) {
    const float3 side = iso_index <= 0.0f ? sample3DLut(x, under) : sample3DLut(x, over);
    r += (side - r) * k;
  }
  if (compensate_paper) r = ((1.004f * r - 1.52f) * r + 1.506f) * r - 0.0004737f;
  float3 col = in + (r - in) * opacity;
  if (compensate_paper) col = clamp(col, 0.0f, 1.0f);
  if (compression_enabled)
    col += ((((-0.4416f * col + 0.9426f) * col + 0.4978f) * col - 0.0003523f) - col) * compression_impact;
  return col;
}

__kernel void kernel_tessaran_film_profile(__read_only image2d_t source, __write_only image2d_t destination,
                                           __read_only image3d_t under, __read_only image3d_t normal,
                                           __read_only image3d_t over, float opacity, float iso_index,
                                           float mixing_opacity, uint compression_enabled, float compression_impact,
                                           uint compensate_paper) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  write_imagef(destination, gid,
               (float4)(film_profile(c.xyz, under, normal, over, opacity, iso_index, mixing_opacity,
                                     compression_enabled, compression_impact, compensate_paper),
                        c.w));
}
