// The print stage: printer light, print contrast and colour density baked into a 65-point cube
// table once per setting, then applied to the frame through that table.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/clut_kernels.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/PrintContrast.cl"
#include "framework/shaders/shared/PrintExposure.cl"

// One table texel: the identity table's colour through the three print corrections.
__kernel void kernel_film_print_lut(__read_only image3d_t identity, __write_only image3d_t table,
                                    float effective_exposure, uint print_film_emulation, float effective_contrast,
                                    float print_density, float color_density, int model) {
  const int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
  if (gid.x >= get_image_width(table) || gid.y >= get_image_height(table) || gid.z >= get_image_depth(table)) return;
  float4 c = read_imagef(identity, nearest_sampler, gid);

  TSRN_PrintExposureSolver exposure = {effective_exposure, print_film_emulation != 0, model};
  const float3 exposed = (float3)(solve_print_exposure_value(exposure, c.x), solve_print_exposure_value(exposure, c.y),
                                  solve_print_exposure_value(exposure, c.z));
  c = blend(c, (float4)(exposed, 1.0f), TSRN_Normal, 1.0f);

  TSRN_PrintContrastSolver contrast = {effective_contrast, print_density};
  float3 rgb = (float3)(solve_print_contrast_value(contrast, c.x), solve_print_contrast_value(contrast, c.y),
                        solve_print_contrast_value(contrast, c.z));

  // Colour density moves every channel towards (negative) or away from (positive) the
  // pixel's largest channel, by how far that channel stands above the luminance.
  const float L = lum(rgb);
  const float m = fmax(fmax(rgb.x, rgb.y), rgb.z);
  const float k = (m - L) * (-color_density);
  rgb = clamp(rgb + (m - rgb) * k, 0.0f, 1.0f);
  write_imagef(table, gid, (float4)(rgb, 1.0f));
}

__kernel void kernel_film_print(__read_only image2d_t source, __write_only image2d_t destination,
                                __read_only image3d_t table, float opacity) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  float3 rgb = c.xyz;
  // A neutral print leaves the frame exactly as it came.
  if (opacity > 0.0f) rgb += (sample3DLut(rgb, table) - rgb) * opacity;
  write_imagef(destination, gid, (float4)(rgb, c.w));
}
