// Print contrast: positive values steepen the curve around mid grey, weighted down towards black
// and white by the print density; negative values lift blacks and lower whites.
#include "gpu/kernels/common.cl"

typedef struct {
  float contrast;
  float print_density;
} TSRN_PrintContrastSolver;

TSRN_INLINE float solve_print_contrast_value(TSRN_PrintContrastSolver solver, float v) {
  const float k = solver.contrast > 0.0f ? solver.contrast * 2.0f : solver.contrast;
  const float d = solver.print_density;
  float result;
  if (k >= 0.0f) {
    const float w = (v - 0.5f) * (k + 1.0f) + 0.5f;
    const float weight = w < 0.5f ? pow(v, 1.0f / d) : pow(1.0f - v, 1.0f / d);
    result = v + (w - v) * weight;
  } else {
    float r = pow(v, 1.0f / d);
    r = (r - k) / ((1.0f - k) - k);
    result = v + (r - v) * fabs(k);
  }
  return clamp(result, 0.0f, 1.0f);
}
