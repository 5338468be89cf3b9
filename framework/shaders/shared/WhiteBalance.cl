// White balance by temperature and tint: a von Kries scaling in the LMS cone space whose
// reference white moves along the daylight locus (x) and across it (y, tint). A work item of
// the stage takes a strip of sixteen texels (PointStrip.cl).

#include "gpu/kernels/common.cl"
#include "framework/shaders/shared/PointStrip.cl"

// The scaling of the cone responses for temperature t1 and tint t2: it depends on the settings
// alone, so a strip works it out once.
TSRN_INLINE float3 white_balance_gains(float t1, float t2) {
  const float x = 0.31271f - t1 * (t1 < 0.0f ? 0.1f : 0.05f);
  const float y = 2.87f * x - 3.0f * x * x - 0.27509507f + 0.05f * t2;
  const float X = x / y, Y = 1.0f, Z = (1.0f - x - y) / y;
  const float L = 0.7328f * X + 0.4296f * Y - 0.1624f * Z;
  const float M = -0.7036f * X + 1.6975f * Y + 0.0061f * Z;
  const float S = 0.0030f * X + 0.0136f * Y + 0.9834f * Z;
  return (float3)(0.949237f / L, 1.03542f / M, 1.08728f / S);
}

// The balanced colour of sixteen texels, in place, clamped to [0, 1].
TSRN_INLINE void source_white_balance16(float16* r, float16* g, float16* b, float3 gains) {
  const float16 l = (0.390405f * *r + 0.549941f * *g + 0.00892632f * *b) * gains.x;
  const float16 m = (0.0708416f * *r + 0.963172f * *g + 0.00135775f * *b) * gains.y;
  const float16 s = (0.0231082f * *r + 0.128021f * *g + 0.936245f * *b) * gains.z;
  *r = clamp(2.85847f * l - 1.62879f * m - 0.024891f * s, 0.0f, 1.0f);
  *g = clamp(-0.210182f * l + 1.1582f * m + 0.000324281f * s, 0.0f, 1.0f);
  *b = clamp(-0.041812f * l - 0.118169f * m + 1.06867f * s, 0.0f, 1.0f);
}

__kernel void kernel_white_balance(__read_only image2d_t source, __write_only image2d_t destination, float temperature,
                                   float tint) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  TSRN_Strip c = point_strip_read(source, size, x0, y);
  source_white_balance16(&c.r, &c.g, &c.b, white_balance_gains(temperature, tint));
  point_strip_write(destination, size, x0, y, c);
}
