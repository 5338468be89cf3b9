// Vignette: an exposure change that grows along an elliptical fall-off from a centre, as a lens
// darkens towards its edges (the formula in VignetteShade.cl).
//
// Each work item computes VIGNETTE_STRIP texels of a row: the texels are read one by one, the
// arithmetic (the distance, its step and the normal blend) runs on sixteen lanes.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/VignetteShade.cl"

#define VIGNETTE_STRIP TSRN_STRIP

__kernel void kernel_vignette(__read_only image2d_t source, __write_only image2d_t destination, float2 center_point,
                              float start_point, float end_point, float exposure, float ratio, float opacity,
                              int gate_height, int gate_offset_y, int gate_border_y, int gate_left, int gate_right,
                              float2 roi_min, float2 roi_max) {
  const int2 isize = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * VIGNETTE_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= isize.x || y >= isize.y) return;

  float4 c[VIGNETTE_STRIP];
  sampled_color_strip(source, isize, x0, y, c);
  float cr[VIGNETTE_STRIP], cg[VIGNETTE_STRIP], cb[VIGNETTE_STRIP], ca[VIGNETTE_STRIP];
  for (int i = 0; i < VIGNETTE_STRIP; ++i) {
    cr[i] = c[i].x; cg[i] = c[i].y; cb[i] = c[i].z; ca[i] = c[i].w;
  }
  const float16 t = vignette_falloff16(convert_float2(isize), x0, y, center_point, start_point, end_point, ratio,
                                       gate_height, gate_offset_y, gate_border_y, roi_min, roi_max);
  float16 r = vload16(0, cr), g = vload16(0, cg), b = vload16(0, cb), a = vload16(0, ca);
  vignette_shade16(t, exposure, opacity, &r, &g, &b, &a);
  vstore16(r, 0, cr);
  vstore16(g, 0, cg);
  vstore16(b, 0, cb);
  vstore16(a, 0, ca);
  const int n = min(VIGNETTE_STRIP, isize.x - x0);
  for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], ca[i]));
}
