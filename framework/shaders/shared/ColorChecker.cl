// Colour checker: draws a reference chart, its patches in rows and columns filling the frame,
// each patch's L*a*b* converted to RGB by the shared conversion.
#include "framework/shaders/shared/ColorUtils.cl"

#define COLOR_CHECKER_STRIP 16

// Frame rows run bottom-up (OFX), the table's rows top-down: the table's first row is drawn at
// the top of the picture. Both indices are taken at the texel's centre, so every texel lands in
// the grid (the texel edge 0 would index one row past the last) and patches split the frame
// as evenly as the texel grid allows.
TSRN_INLINE int color_checker_patch(int2 at, int2 size, int rows, int cols) {
  const int column = (int)floor(((float)at.x + 0.5f) / (float)size.x * (float)cols);
  const int row = (int)floor((1.0f - ((float)at.y + 0.5f) / (float)size.y) * (float)rows);
  if (column < 0 || column >= cols || row < 0 || row >= rows) return -1;
  return row * cols + column;
}

// A strip of COLOR_CHECKER_STRIP texels of a row per work item (framework/StripKernel.h). A
// strip crosses at most a patch edge or two, so each patch's colour is converted once per strip.
// The source is not read: the chart replaces the frame, alpha 1.
__kernel void kernel_color_checker(__read_only image2d_t source, __write_only image2d_t destination,
                                   __global const float* lab, int rows, int cols) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * COLOR_CHECKER_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const int n = min(COLOR_CHECKER_STRIP, size.x - x0);
  int current = -2;
  float3 rgb = (float3)(0.0f);
  for (int j = 0; j < n; ++j) {
    const int2 at = (int2)(x0 + j, y);
    const int patch = color_checker_patch(at, size, rows, cols);
    if (patch != current) {
      current = patch;
      rgb = patch < 0 ? (float3)(0.0f)
                      : ZVQlab2rgb((float3)(lab[3 * patch], lab[3 * patch + 1], lab[3 * patch + 2]));
    }
    write_imagef(destination, at, (float4)(rgb, 1.0f));
  }
}
