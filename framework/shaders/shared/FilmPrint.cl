// The print stage: printer light and print contrast, the same curve for every channel, then
// colour density, which mixes the channels. The curve is baked into FILM_PRINT_CURVE_SIZE
// entries once per setting; the frame is looked up between them the way a cube table of that
// many points per side would be (the stage used to bake one), colour density worked out at the
// eight corners around the colour and mixed trilinearly. Colour density is therefore a kernel
// argument and not part of the baked curve.
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/PointStrip.cl"
#include "framework/shaders/shared/PrintContrast.cl"
#include "framework/shaders/shared/PrintExposure.cl"

#define FILM_PRINT_CURVE_SIZE 65

// Entry i of the curve, for the value i / (FILM_PRINT_CURVE_SIZE - 1).
__kernel void kernel_film_print_curve(__global float* curve, float effective_exposure, uint print_film_emulation,
                                      float effective_contrast, float print_density, int model) {
  const int i = (int)get_global_id(0);
  if (i >= FILM_PRINT_CURVE_SIZE) return;
  const float v = (float)i / (float)(FILM_PRINT_CURVE_SIZE - 1);
  TSRN_PrintExposureSolver exposure = {effective_exposure, print_film_emulation != 0, model};
  // The normal blend at full opacity over the lattice value keeps the exposed value, clamped.
  const float exposed = clamp(solve_print_exposure_value(exposure, v), 0.0f, 1.0f);
  TSRN_PrintContrastSolver contrast = {effective_contrast, print_density};
  curve[i] = solve_print_contrast_value(contrast, exposed);
}

// Colour density moves every channel towards (negative) or away from (positive) the pixel's
// largest channel, by how far that channel stands above the luminance.
TSRN_INLINE void print_color_density16(float16* r, float16* g, float16* b, float color_density) {
  const float16 L = blend_lum16(*r, *g, *b);
  const float16 m = fmax(fmax(*r, *g), *b);
  const float16 k = (m - L) * (-color_density);
  *r = clamp(*r + (m - *r) * k, 0.0f, 1.0f);
  *g = clamp(*g + (m - *g) * k, 0.0f, 1.0f);
  *b = clamp(*b + (m - *b) * k, 0.0f, 1.0f);
}

// The curve's entries on both sides of each lane's value and the weight between them.
TSRN_INLINE void print_curve_taps16(float16 v, __global const float* curve, float16* lo, float16* hi, float16* f) {
  const float16 p = clamp(v, 0.0f, 1.0f) * (float)(FILM_PRINT_CURVE_SIZE - 1);
  const int16 i = min(convert_int16(p), FILM_PRINT_CURVE_SIZE - 2);
  *f = p - convert_float16(i);
  int at[TSRN_STRIP];
  float l[TSRN_STRIP], h[TSRN_STRIP];
  vstore16(i, 0, at);
  for (int j = 0; j < TSRN_STRIP; ++j) l[j] = curve[at[j]], h[j] = curve[at[j] + 1];
  *lo = vload16(0, l);
  *hi = vload16(0, h);
}

// The print of a strip: the curve on each channel, colour density at the corners around the
// colour, mixed in by the print's opacity. A neutral print (opacity 0) leaves the strip as it came.
TSRN_INLINE TSRN_Strip film_print16(TSRN_Strip c, __global const float* curve, float color_density, float opacity) {
  if (opacity > 0.0f) {
    float16 r0, r1, fr, g0, g1, fg, b0, b1, fb;
    print_curve_taps16(c.r, curve, &r0, &r1, &fr);
    print_curve_taps16(c.g, curve, &g0, &g1, &fg);
    print_curve_taps16(c.b, curve, &b0, &b1, &fb);
    float16 pr, pg, pb;
    if (color_density == 0.0f) {
      // Each corner keeps its channels (they are in [0, 1] already): the mix is per channel.
      pr = r0 + (r1 - r0) * fr;
      pg = g0 + (g1 - g0) * fg;
      pb = b0 + (b1 - b0) * fb;
    } else {
      pr = pg = pb = (float16)(0.0f);
      for (int corner = 0; corner < 8; ++corner) {
        const bool dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
        float16 vr = dr ? r1 : r0, vg = dg ? g1 : g0, vb = db ? b1 : b0;
        print_color_density16(&vr, &vg, &vb, color_density);
        const float16 w = (dr ? fr : 1.0f - fr) * (dg ? fg : 1.0f - fg) * (db ? fb : 1.0f - fb);
        pr += w * vr;
        pg += w * vg;
        pb += w * vb;
      }
    }
    c.r += (pr - c.r) * opacity;
    c.g += (pg - c.g) * opacity;
    c.b += (pb - c.b) * opacity;
  }
  return c;
}

__kernel void kernel_film_print(__read_only image2d_t source, __write_only image2d_t destination,
                                __global const float* curve, float color_density, float opacity) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y, film_print16(c, curve, color_density, opacity));
}
