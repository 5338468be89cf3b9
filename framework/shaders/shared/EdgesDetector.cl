// Edge strength from the luminance derivatives of a 3 x 3 neighbourhood: red carries the
// horizontal edges, green the vertical ones, blue a hard corner flag, alpha the soft corner.
#include "gpu/kernels/resample.cl"

TSRN_INLINE float edges_lum_at(__read_only image2d_t t, float2 p) {
  return lum(read_imagef(t, linear_normalized_sampler, p).xyz);
}

__kernel void kernel_derivative_edges(__read_only image2d_t source, __write_only image2d_t destination,
                                      float radius, float edgeStrength) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float2 ssize = (float2)(get_image_width(source), get_image_height(source));
  float2 u = convert_float2(gid) / convert_float2(max(size - 1, (int2)(1)));
  float dx = radius / ssize.x, dy = radius / ssize.y;

  float tl = edges_lum_at(source, u + (float2)(-dx, -dy));
  float tc = edges_lum_at(source, u + (float2)(0.0f, -dy));
  float tr = edges_lum_at(source, u + (float2)(dx, -dy));
  float ml = edges_lum_at(source, u + (float2)(-dx, 0.0f));
  float mr = edges_lum_at(source, u + (float2)(dx, 0.0f));
  float bl = edges_lum_at(source, u + (float2)(-dx, dy));
  float bc = edges_lum_at(source, u + (float2)(0.0f, dy));
  float br = edges_lum_at(source, u + (float2)(dx, dy));

  float4 c = sampled_color(source, size, gid);
  float l = lum(c.xyz);
  // Bright highlights (luminance above 1) count less as edges.
  float mask = clamp(exp(1.0f - l * l), 0.0f, 1.0f);

  float vd = bl + bc + br - tl - tc - tr;
  float hd = mr + tr + br - ml - tl - bl;
  float x = hd * hd * edgeStrength * mask;
  float y = vd * vd * edgeStrength * mask;
  float z = x * y;
  float o = z;
  z = z > 0.02f ? 1.0f : z;
  write_imagef(destination, gid, clamp(clamp((float4)(x, y, z, o), 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f));
}
