// Print exposure (printer light): a per-channel curve a * v^b + c measured for whole stops from
// -3 to +3, mixed linearly between the two stops around the exposure.
#include "gpu/kernels/common.cl"

typedef struct {
  float a, b, c;
} TSRN_PrintExposureWeightsType;

typedef enum { TSRN_ContrastPrintModel = 100, TSRN_NormalPrintModel = 200 } TSRN_PrintExposureModel;

typedef struct {
  float exposure;
  bool print_film_emulation;
  int model;
} TSRN_PrintExposureSolver;

// The range limiter of the analogue print: the curve is squeezed into [0.0516, 0.9376].
__constant float2 TSRN_PrintExposureProofWeights = (float2)(0.11403f, 0.0516f);

// Rows are stops -3..+3 (row = stop + 3). The model tables keep the print's own black and
// white offsets; the full-range tables reach 0 and 1.
__constant TSRN_PrintExposureWeightsType TSRN_PrintExposureContrastWeights[7] = {
    {0.6838f, 3.058f, 0.02276f}, {0.8579f, 2.281f, 0.02686f}, {0.9322f, 1.593f, 0.02472f},
    {0.9869f, 1.0f, 0.004725f},  {1.027f, 0.6384f, -0.03297f}, {1.066f, 0.4477f, -0.07084f},
    {1.22f, 0.2479f, -0.2258f}};
__constant TSRN_PrintExposureWeightsType TSRN_PrintExposureNormalWeights[7] = {
    {0.9647f, 2.609f, 0.02078f}, {0.9676f, 2.007f, 0.01665f}, {0.9751f, 1.532f, 0.01114f},
    {1.0f, 1.0f, 0.0f},          {0.9958f, 0.7448f, -0.002207f}, {1.024f, 0.485f, -0.03509f},
    {1.169f, 0.2702f, -0.174f}};
__constant TSRN_PrintExposureWeightsType TSRN_PrintExposureContrastFullRangeWeights[7] = {
    {0.6503f, 2.619f, 0.0f}, {0.8853f, 2.148f, 0.0f}, {0.9461f, 1.489f, 0.0f}, {1.0f, 1.0f, 0.0f},
    {0.999f, 0.6845f, 0.0f}, {1.004f, 0.5129f, 0.0f}, {1.012f, 0.3574f, 0.0f}};
__constant TSRN_PrintExposureWeightsType TSRN_PrintExposureNormalFullRangeWeights[7] = {
    {0.9832f, 2.505f, 0.0f}, {0.9814f, 1.934f, 0.0f}, {0.9838f, 1.489f, 0.0f}, {1.0f, 1.0f, 0.0f},
    {0.9939f, 0.7486f, 0.0f}, {0.9923f, 0.5206f, 0.0f}, {1.008f, 0.365f, 0.0f}};

TSRN_INLINE TSRN_PrintExposureWeightsType print_exposure_row(TSRN_PrintExposureSolver solver, int row) {
  const bool contrast = solver.model == TSRN_ContrastPrintModel;
  if (solver.print_film_emulation)
    return contrast ? TSRN_PrintExposureContrastWeights[row] : TSRN_PrintExposureNormalWeights[row];
  return contrast ? TSRN_PrintExposureContrastFullRangeWeights[row] : TSRN_PrintExposureNormalFullRangeWeights[row];
}

TSRN_INLINE float print_exposure_curve(TSRN_PrintExposureWeightsType w, float v) {
  return w.a * pow(v, w.b) + w.c;
}

// The curves are measured from -3 to +3 stops; exposures outside are held at the last stop.
TSRN_INLINE float solve_print_exposure_value(TSRN_PrintExposureSolver solver, float v) {
  const float e = clamp(solver.exposure, -3.0f, 3.0f);
  const int i = (int)(e > 0.0f ? floor(e) : ceil(e)) + 3;
  const int j = clamp(i + (e >= 0.0f ? 1 : -1), 0, 6);
  const float E = fabs(e);
  const float f = 1.0f - fabs(E - trunc(E));
  const float p = print_exposure_curve(print_exposure_row(solver, i), v);
  const float q = print_exposure_curve(print_exposure_row(solver, j), v);
  // Weighted so that a whole stop (f = 1) gives its own curve exactly.
  float result = p * f + q * (1.0f - f);
  if (solver.print_film_emulation)
    result = result * (1.0f - TSRN_PrintExposureProofWeights.x) + TSRN_PrintExposureProofWeights.y;
  return result;
}
