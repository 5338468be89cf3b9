// Consecutive per-texel stages of the film look in one pass: print, normaliser, expand, colour
// head and saturation, in the chain's order, each where its bit of `stages` is set. Reading the
// frame once and writing it once replaces a read and a write per stage (on the CPU device every
// texel of an image call is an out-of-line call); each stage's formula stays in its own file.
// A work item takes a strip of sixteen texels (PointStrip.cl).
#include "framework/shaders/shared/CLutNormalize.cl"
#include "framework/shaders/shared/ColorHead.cl"
#include "framework/shaders/shared/FilmExpand.cl"
#include "framework/shaders/shared/FilmPrint.cl"
#include "framework/shaders/shared/FilmSaturation.cl"

// The bits of `stages` (framework/FilmLookPass.h).
#define FILM_LOOK_PRINT 1u
#define FILM_LOOK_NORMALIZE 2u
#define FILM_LOOK_EXPAND 4u
#define FILM_LOOK_COLOR_HEAD 8u
#define FILM_LOOK_SATURATION 16u

__kernel void kernel_film_look_pass(__read_only image2d_t source, __write_only image2d_t destination,
                                    __read_only image2d_t overscan_mask, __global const float* curve, uint stages,
                                    float color_density, float print_opacity, uint normalize_direction,
                                    float black_point, float white_point, float expand_impact, int expand_mode,
                                    float yellow, float magenta, float cyan, float compensation,
                                    float preserve_exposure, float shadows_tone, float midtones_tone,
                                    float highlights_tone, float head_opacity, int blending, float saturation_level,
                                    float saturation) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  TSRN_Strip c = point_strip_read(source, size, x0, y);
  if (stages & FILM_LOOK_PRINT) c = film_print16(c, curve, color_density, print_opacity);
  if (stages & FILM_LOOK_NORMALIZE) c = clut_normalize_strip16(c, normalize_direction);
  if (stages & FILM_LOOK_EXPAND) c = film_expand16(c, black_point, white_point, expand_impact, expand_mode);
  if (stages & FILM_LOOK_COLOR_HEAD)
    c = color_head_masked16(c, overscan_mask, size, x0, y, yellow, magenta, cyan, compensation, preserve_exposure,
                            shadows_tone, midtones_tone, highlights_tone, head_opacity, blending);
  if (stages & FILM_LOOK_SATURATION) c = film_saturation16(c, saturation_level, saturation);
  point_strip_write(destination, size, x0, y, c);
}
