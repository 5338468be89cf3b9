// Vignette: an exposure change that grows along an elliptical fall-off from a centre, as a lens
// darkens towards its edges. Distances are in units of the frame height, the width scaled by
// the aspect ratio, so the fall-off is round on any frame shape before the ratio stretches it.
//
// Each work item computes VIGNETTE_STRIP texels of a row: the texels are read one by one, the
// arithmetic (the distance, its step and the normal blend) runs on sixteen lanes.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

#define VIGNETTE_STRIP TSRN_STRIP

// One colour channel: shaded by the exposure along t, then the library's normal blend,
// blend(c, (shaded, c.a), TSRN_Normal, opacity), lane by lane: the layer takes the
// opacity as its alpha and the result is clamped to [0, 1].
TSRN_INLINE float16 vignette_channel(float16 c, float16 t, float gain, float opacity, float k, float16 a0,
                                     float16 divisor) {
  const float16 shaded = c + (c * gain - c) * t;
  const float16 normal = clamp((shaded * opacity + c * a0 * (1.0f - opacity)) / divisor, 0.0f, 1.0f);
  return c + k * (normal - c);
}

__kernel void kernel_vignette(__read_only image2d_t source, __write_only image2d_t destination, float2 center_point,
                              float start_point, float end_point, float exposure, float ratio, float opacity,
                              int gate_height, int gate_offset_y, int gate_border_y, int gate_left, int gate_right,
                              float2 roi_min, float2 roi_max) {
  const int2 isize = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * VIGNETTE_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= isize.x || y >= isize.y) return;
  const float2 size = convert_float2(isize);

  // A region of interest that is empty or leaves the frame is the whole frame.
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

  float4 c[VIGNETTE_STRIP];
  sampled_color_strip(source, isize, x0, y, c);
  float cr[VIGNETTE_STRIP], cg[VIGNETTE_STRIP], cb[VIGNETTE_STRIP], ca[VIGNETTE_STRIP];
  for (int i = 0; i < VIGNETTE_STRIP; ++i) {
    cr[i] = c[i].x; cg[i] = c[i].y; cb[i] = c[i].z; ca[i] = c[i].w;
  }
  const float16 lane = tsrn_lanes16();
  const float16 u = (roi_min.x + ((float)x0 + lane + 0.5f) / size.x * rw) * s.x;
  const float v = (roi_min.y + py / size.y * rh) * s.y;
  const float16 dx = u - centre.x;
  const float dy = v - centre.y;
  const float16 d = sqrt(dx * dx + dy * dy);
  const float16 t = smoothstep((float16)(start_point), (float16)(end_point), d);

  const float gain = exp2(exposure);
  const float16 a0 = vload16(0, ca);
  const float16 alpha = opacity + a0 * (1.0f - opacity);
  const float16 divisor = select(alpha, alpha + 1.0f, alpha <= 0.0f);
  const float k = clamp(opacity, 0.0f, 1.0f);
  vstore16(vignette_channel(vload16(0, cr), t, gain, opacity, k, a0, divisor), 0, cr);
  vstore16(vignette_channel(vload16(0, cg), t, gain, opacity, k, a0, divisor), 0, cg);
  vstore16(vignette_channel(vload16(0, cb), t, gain, opacity, k, a0, divisor), 0, cb);
  vstore16(clamp(alpha, 0.0f, 1.0f), 0, ca);
  const int n = min(VIGNETTE_STRIP, isize.x - x0);
  for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], ca[i]));
}
