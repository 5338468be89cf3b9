// Highlight roll-off of the negative's shoulder: bright parts are pushed through a power curve,
// rescaled to the white point and blended back with a weight that peaks in the highlights. A
// work item takes a strip of sixteen texels (PointStrip.cl).
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "framework/shaders/shared/PointStrip.cl"

// x^e of the strips for e >= 0 and x >= 0, with 0^0 = 1 as pow has it.
TSRN_INLINE float16 compression_pow16(float16 x, float e) {
  if (e == 0.0f) return (float16)(1.0f);
  return select(tsrn_pow16(x, e), (float16)(0.0f), x <= 0.0f);
}

TSRN_INLINE float16 compression_curve16(float16 v, float highlights_tone, float white_point) {
  // The power of a negative channel is no number; below black the curve is flat at 0.
  const float16 h = clamp(v * compression_pow16(fmax(v, 0.0f), 3.5f * highlights_tone), 0.0f, 1.0f);
  return clamp(h / white_point, 0.0f, 1.0f);
}

TSRN_INLINE TSRN_Strip film_compression16(TSRN_Strip c, float highlights_tone, float highlights_threshold,
                                          float white_point, float preserve_saturation) {
  const float t = highlights_threshold;
  const float3 f = kZVQ_Y_YUV_factor;
  const float16 L1 = clamp(1.0f - c.r, 0.0f, 1.0f) * f.x + clamp(1.0f - c.g, 0.0f, 1.0f) * f.y +
                     clamp(1.0f - c.b, 0.0f, 1.0f) * f.z;
  const float16 L2 = c.r * f.x + c.g * f.y + c.b * f.z;
  const float16 w = smoothstep(0.0f, 1.0f, get_split_opacity16(1.0f - 1.5f * L1 * L1, 1.6f - t * t, 0.4f + t * t));
  const float wp = white_point == 0.0f ? 0.000001f : white_point;
  const float16 hr = compression_curve16(c.r, highlights_tone, wp);
  const float16 hg = compression_curve16(c.g, highlights_tone, wp);
  const float16 hb = compression_curve16(c.b, highlights_tone, wp);
  float16 lr = hr, lg = hg, lb = hb, nr = hr, ng = hg, nb = hb, a;
  blend16(c.r, c.g, c.b, c.a, &lr, &lg, &lb, TSRN_Luminosity, L2, &a);
  blend16(c.r, c.g, c.b, c.a, &nr, &ng, &nb, TSRN_Normal, L2, &a);
  const float16 k = clamp(w, 0.0f, 1.0f);
  TSRN_Strip out = {c.r + ((lr + (nr - lr) * preserve_saturation) - c.r) * k,
                    c.g + ((lg + (ng - lg) * preserve_saturation) - c.g) * k,
                    c.b + ((lb + (nb - lb) * preserve_saturation) - c.b) * k, (float16)(1.0f)};
  return out;
}

__kernel void kernel_tessaran_film_compression(__read_only image2d_t source, __write_only image2d_t destination,
                                               float highlights_tone, float highlights_threshold, float white_point,
                                               float preserve_saturation) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y,
                    film_compression16(c, highlights_tone, highlights_threshold, white_point, preserve_saturation));
}
