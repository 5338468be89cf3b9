// The vignette's formula on sixteen texels of a row, for the vignette kernel and for the
// overscan, which draws it on the picture as it places it. Distances are in units of the frame
// height, the width scaled by the aspect ratio, so the fall-off is round on any frame shape
// before the ratio stretches it.
#include "gpu/kernels/common.cl"

// The fall-off (0 inside, 1 beyond the end) at texels x0 .. x0 + 15 of row y of a frame of
// `size`. A region of interest that is empty or leaves the frame is the whole frame.
TSRN_INLINE float16 vignette_falloff16(float2 size, int x0, int y, float2 center_point, float start_point,
                                       float end_point, float ratio, int gate_height, int gate_offset_y,
                                       int gate_border_y, float2 roi_min, float2 roi_max) {
  if (!(roi_max.x - roi_min.x > 0.0f && roi_max.y - roi_min.y > 0.0f) || roi_min.x < 0.0f || roi_min.y < 0.0f ||
      roi_max.x > 1.0f || roi_max.y > 1.0f) {
    roi_min = (float2)(0.0f);
    roi_max = (float2)(1.0f);
  }
  const float rw = fmax(roi_max.x - roi_min.x, 1e-8f);
  const float rh = fmax(roi_max.y - roi_min.y, 1e-8f);
  const float2 aspect = (float2)(rh * size.x / fmax(rw * size.y, 1e-8f), 1.0f);
  const float2 ellipse = ratio < 0.0f ? (float2)(1.0f, 1.0f - ratio) : (float2)(1.0f + ratio, 1.0f);
  const float2 s = aspect * ellipse;
  float2 centre = center_point * s;

  // Over a film gate the centre moves with the picture above or below the gate's frame line.
  // The row decides it, so it holds for the whole strip.
  const float py = (float)y + 0.5f;
  const float full_height = size.y / rh;
  const float y_full = py / fmax(rh, 1e-8f) + roi_min.y * full_height;
  const float shift = ((float)(gate_height + gate_border_y) / fmax(full_height, 1e-8f)) * s.y;
  if (y_full < (float)gate_offset_y)
    centre.y -= shift;
  else if (y_full >= (float)(gate_height + gate_offset_y))
    centre.y += shift;

  const float16 u = (roi_min.x + ((float)x0 + tsrn_lanes16() + 0.5f) / size.x * rw) * s.x;
  const float v = (roi_min.y + py / size.y * rh) * s.y;
  const float16 dx = u - centre.x;
  const float dy = v - centre.y;
  const float16 d = sqrt(dx * dx + dy * dy);
  return smoothstep((float16)(start_point), (float16)(end_point), d);
}

// One colour channel: shaded by the exposure along t, then the library's normal blend,
// blend(c, (shaded, c.a), TSRN_Normal, opacity), lane by lane: the layer takes the
// opacity as its alpha and the result is clamped to [0, 1].
TSRN_INLINE float16 vignette_channel(float16 c, float16 t, float gain, float opacity, float k, float16 a0,
                                     float16 divisor) {
  const float16 shaded = c + (c * gain - c) * t;
  const float16 normal = clamp((shaded * opacity + c * a0 * (1.0f - opacity)) / divisor, 0.0f, 1.0f);
  return c + k * (normal - c);
}

// The texels (r, g, b, a) shaded along the fall-off t by `exposure` stops at full effect.
TSRN_INLINE void vignette_shade16(float16 t, float exposure, float opacity, float16* r, float16* g, float16* b,
                                  float16* a) {
  const float gain = exp2(exposure);
  const float16 a0 = *a;
  const float16 alpha = opacity + a0 * (1.0f - opacity);
  const float16 divisor = select(alpha, alpha + 1.0f, alpha <= 0.0f);
  const float k = clamp(opacity, 0.0f, 1.0f);
  *r = vignette_channel(*r, t, gain, opacity, k, a0, divisor);
  *g = vignette_channel(*g, t, gain, opacity, k, a0, divisor);
  *b = vignette_channel(*b, t, gain, opacity, k, a0, divisor);
  *a = clamp(alpha, 0.0f, 1.0f);
}
