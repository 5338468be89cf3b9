// Highlight roll-off of the negative's shoulder: bright parts are pushed through a power curve,
// rescaled to the white point and blended back with a weight that peaks in the highlights.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/GrainUtils.cl"

TSRN_INLINE float3 film_compression(float4 c, float highlights_tone, float highlights_threshold, float white_point,
                                    float preserve_saturation) {
  const float3 v = c.xyz;
  const float t = highlights_threshold;
  const float L1 = dot(clamp(1.0f - v, 0.0f, 1.0f), kZVQ_Y_YUV_factor);
  const float L2 = dot(v, kZVQ_Y_YUV_factor);
  const float w = smoothstep(0.0f, 1.0f, get_split_compression(1.0f - 1.5f * L1 * L1, 1.6f - t * t, 0.4f + t * t));
  const float wp = white_point == 0.0f ? 0.000001f : white_point;
  // The power of a negative channel is no number; below black the curve is flat at 0.
  float3 h = clamp(v * pow(fmax(v, 0.0f), 3.5f * highlights_tone), 0.0f, 1.0f);
  h = clamp(h / wp, 0.0f, 1.0f);
  const float4 hl = blend(c, (float4)(h, 1.0f), TSRN_Luminosity, L2);
  const float4 hn = blend(c, (float4)(h, 1.0f), TSRN_Normal, L2);
  h = (hl + (hn - hl) * preserve_saturation).xyz;
  return v + (h - v) * clamp(w, 0.0f, 1.0f);
}

__kernel void kernel_tessaran_film_compression(__read_only image2d_t source, __write_only image2d_t destination,
                                               float highlights_tone, float highlights_threshold, float white_point,
                                               float preserve_saturation) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  const float4 c = sampled_color(source, size, gid);
  write_imagef(destination, gid,
               (float4)(film_compression(c, highlights_tone, highlights_threshold, white_point, preserve_saturation),
                        1.0f));
}
