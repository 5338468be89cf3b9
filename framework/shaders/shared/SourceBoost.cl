// Source boost: an S-shaped contrast curve around a movable midtone point, a colour-contrast
// mix, a chroma boost in YUV, and the camera exposure compensation.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "framework/shaders/shared/HalationMath.cl"

// E(s) = 2 / (1 + e^-s) - 1 scales the sigmoid so that it maps +-1 onto +-1.
TSRN_INLINE float sigmoid_scale(float s) { return 2.0f / (1.0f + exp(-s)) - 1.0f; }

// The curves on sixteen lanes (the kernel's strip), their exp and log through the vector exp2
// and log2 of HalationMath.cl: the library's run lane by lane on the CPU device. The tone
// curve's steepness and the chroma boost are the same for every texel, so which branch a curve
// takes is decided once per strip.
#define SOURCE_BOOST_STRIP TSRN_STRIP
#define SOURCE_BOOST_LOG2E 1.44269504f
#define SOURCE_BOOST_LN2 0.693147181f

TSRN_INLINE float16 normalized_sigmoid16(float16 x, float s) {
  return (2.0f / (1.0f + halation_exp2(-x * s * SOURCE_BOOST_LOG2E)) - 1.0f) / sigmoid_scale(s);
}

TSRN_INLINE float16 normalized_inverse_sigmoid16(float16 x, float s) {
  const float16 p = clamp((x * sigmoid_scale(s)) / 2.0f + 0.5f, 1e-6f, 1.0f - 1e-6f);
  return -(halation_log2(1.0f / p - 1.0f) * SOURCE_BOOST_LN2) / s;
}

TSRN_INLINE float16 source_boost_tone16(float16 v, float b, float s) {
  const float m = 0.5f + b;
  const float16 y = v - m;
  if (fabs(s) < 0.0001f) return y + m;
  return (s >= 0.0f ? normalized_sigmoid16(y, s) : normalized_inverse_sigmoid16(y, -s)) + m;
}

TSRN_INLINE float16 source_boost_chroma16(float16 v, float q) {
  if (fabs(q) < 0.0001f) return v;
  return q >= 0.0f ? normalized_sigmoid16(2.0f * v, q) / 2.0f : normalized_inverse_sigmoid16(v, -q);
}

__kernel void kernel_tessaran_source_boost(__read_only image2d_t source, __write_only image2d_t destination,
                                           float exposure, float gain, float base_line_in, float gain_color,
                                           float color_boost, uint developer_enabled) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * SOURCE_BOOST_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float4 c[SOURCE_BOOST_STRIP];
  sampled_color_strip(source, size, x0, y, c);
  float pr[SOURCE_BOOST_STRIP], pg[SOURCE_BOOST_STRIP], pb[SOURCE_BOOST_STRIP];
  for (int j = 0; j < SOURCE_BOOST_STRIP; ++j) pr[j] = c[j].x, pg[j] = c[j].y, pb[j] = c[j].z;
  float16 r = vload16(0, pr), g = vload16(0, pg), b = vload16(0, pb);
  if (developer_enabled) {
    const float s = gain * 5.0f;
    const float base = -base_line_in;
    // The luminosity blend at full opacity: the frame's colour at the curved lightness.
    float16 kr = r, kg = g, kb = b;
    r = clamp(source_boost_tone16(r, base, s), 0.0f, 1.0f);
    g = clamp(source_boost_tone16(g, base, s), 0.0f, 1.0f);
    b = clamp(source_boost_tone16(b, base, s), 0.0f, 1.0f);
    setlum16(&kr, &kg, &kb, blend_lum16(r, g, b));
    r = kr + (r - kr) * gain_color;
    g = kg + (g - kg) * gain_color;
    b = kb + (b - kb) * gain_color;
    // Chroma in YUV (ZVQrgb2yuv_n and back).
    const float q = color_boost * 5.0f + 0.00001f;
    const float16 luma = 0.299f * r + 0.587f * g + 0.114f * b;
    const float16 u = source_boost_chroma16(-0.14713f * r - 0.28886f * g + 0.436f * b, q);
    const float16 v = source_boost_chroma16(0.615f * r - 0.51499f * g - 0.10001f * b, q);
    r = luma + 1.13983f * v;
    g = luma - 0.39465f * u - 0.58060f * v;
    b = luma + 2.03211f * u;
  }
  const float k = exp2(exposure);
  vstore16(clamp(r * k, 0.0f, 1.0f), 0, pr);
  vstore16(clamp(g * k, 0.0f, 1.0f), 0, pg);
  vstore16(clamp(b * k, 0.0f, 1.0f), 0, pb);
  const int n = min(SOURCE_BOOST_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j) write_imagef(destination, (int2)(x0 + j, y), (float4)(pr[j], pg[j], pb[j], c[j].w));
}
