// Source boost: an S-shaped contrast curve around a movable midtone point, a colour-contrast
// mix, a chroma boost in YUV, and the camera exposure compensation.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/ColorUtils.cl"

// E(s) = 2 / (1 + e^-s) - 1 scales the sigmoid so that it maps +-1 onto +-1.
TSRN_INLINE float sigmoid_scale(float s) { return 2.0f / (1.0f + exp(-s)) - 1.0f; }

TSRN_INLINE float normalized_sigmoid(float x, float s) {
  return (2.0f / (1.0f + exp(-x * s)) - 1.0f) / sigmoid_scale(s);
}

// The inverse sigmoid is defined only inside (-1/E, 1/E); values beyond (brighter than the
// curve can reach) are held just inside, giving a large finite result instead of NaN.
TSRN_INLINE float normalized_inverse_sigmoid(float x, float s) {
  float p = clamp((x * sigmoid_scale(s)) / 2.0f + 0.5f, 1e-6f, 1.0f - 1e-6f);
  return -log(1.0f / p - 1.0f) / s;
}

TSRN_INLINE float boost_luma(float x, float b, float s) {
  float m = 0.5f + b;
  float y = x - m;
  if (fabs(s) >= 0.0001f) y = normalized_sigmoid(y, s);
  return y + m;
}

TSRN_INLINE float un_boost_luma(float x, float b, float s) {
  float m = 0.5f + b;
  float y = x - m;
  if (fabs(s) >= 0.0001f) y = normalized_inverse_sigmoid(y, s);
  return y + m;
}

TSRN_INLINE float boost_color(float x, float s) {
  if (fabs(s) >= 0.0001f) x = normalized_sigmoid(2.0f * x, s) / 2.0f;
  return x;
}

TSRN_INLINE float un_boost_color(float x, float s) {
  if (fabs(s) >= 0.0001f) x = normalized_inverse_sigmoid(x, s);
  return x;
}

TSRN_INLINE float source_boost_tone(float v, float b, float s) {
  return s >= 0.0f ? boost_luma(v, b, s) : un_boost_luma(v, b, -s);
}

TSRN_INLINE float source_boost_chroma(float v, float q) {
  return q >= 0.0f ? boost_color(v, q) : un_boost_color(v, -q);
}

__kernel void kernel_tessaran_source_boost(__read_only image2d_t source, __write_only image2d_t destination,
                                           float exposure, float gain, float base_line_in, float gain_color,
                                           float color_boost, uint developer_enabled) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 c = sampled_color(source, size, gid);
  float3 rgb = c.xyz;
  if (developer_enabled) {
    float s = gain * 5.0f;
    float b = -base_line_in;
    float3 k = rgb;
    rgb = (float3)(source_boost_tone(rgb.x, b, s), source_boost_tone(rgb.y, b, s), source_boost_tone(rgb.z, b, s));
    rgb = clamp(rgb, 0.0f, 1.0f);
    k = blend(k, rgb, TSRN_Luminosity, 1.0f);
    rgb = k + (rgb - k) * gain_color;
    float3 yuv = ZVQrgb2yuv_n(rgb);
    float q = color_boost * 5.0f + 0.00001f;
    yuv.y = source_boost_chroma(yuv.y, q);
    yuv.z = source_boost_chroma(yuv.z, q);
    rgb = ZVQyuv_n2rgb(yuv);
  }
  rgb = clamp(rgb * exp2(exposure), 0.0f, 1.0f);
  write_imagef(destination, gid, (float4)(rgb, c.w));
}
