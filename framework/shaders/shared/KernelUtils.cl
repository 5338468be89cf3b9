#include "gpu/kernels/lib.cl"

// m holds a row-major 2x2 matrix (x y / z w).
TSRN_INLINE float2 mat2x2_mul_vec2(float4 m, float2 v) {
  return (float2)(m.x * v.x + m.y * v.y, m.z * v.x + m.w * v.y);
}
TSRN_OVERLOAD float3 mat3x3_mul_vec3(float3x3 m, float3 v) { return matrix3x3_mul(m, v); }
TSRN_OVERLOAD float3 mat3x3_mul_vec3(float3 v, float3x3 m) { return matrix3x3_mul(m, v); }
TSRN_INLINE float4 mat4x4_mul_vec4(float16 m, float4 v) { return matrix4x4_mul(m, v); }

typedef struct {
  float3 left;
  float3 center;
  float3 right;
  float reserved0;
  float reserved1;
  float reserved2;
} TSRN_LineColors;

TSRN_INLINE float left_luma(TSRN_LineColors c) { return lum(c.left); }
TSRN_INLINE float center_luma(TSRN_LineColors c) { return lum(c.center); }
TSRN_INLINE float right_luma(TSRN_LineColors c) { return lum(c.right); }

TSRN_OVERLOAD TSRN_LineColors make_LineColors(__read_only image2d_t texture, float2 coord, float y,
                                              float radius) {
  float x = radius / (float)get_image_width(texture);
  TSRN_LineColors c;
  c.left = read_image(texture, coord + (float2)(-x, y)).xyz;
  c.center = read_image(texture, coord + (float2)(0.0f, y)).xyz;
  c.right = read_image(texture, coord + (float2)(x, y)).xyz;
  c.reserved0 = c.reserved1 = c.reserved2 = 0.0f;
  return c;
}

TSRN_OVERLOAD TSRN_LineColors make_LineColors(__read_only image2d_t texture, int2 pixel, int y,
                                              int radius) {
  int width = get_image_width(texture);
  int height = get_image_height(texture);
  int2 l = pixel + (int2)(-radius, y);
  int2 c = pixel + (int2)(0, y);
  int2 r = pixel + (int2)(radius, y);
  if (l.x <= 0) l.x = -l.x;
  if (l.y <= 0) l.y = -l.y;
  if (c.x <= 0) c.x = -c.x;
  if (c.y <= 0) c.y = -c.y;
  if (r.y <= 0) r.y = -r.y;
  if (l.y >= height) l.y = height - y;
  if (c.y >= height) c.y = height - y;
  if (r.y >= height) r.y = height - y;
  if (r.x >= width) r.x = width - radius;
  float2 scale = (float2)(1.0f / (float)width, 1.0f / (float)height);
  TSRN_LineColors out;
  out.left = read_image(texture, convert_float2(l) * scale).xyz;
  out.center = read_image(texture, convert_float2(c) * scale).xyz;
  out.right = read_image(texture, convert_float2(r) * scale).xyz;
  out.reserved0 = out.reserved1 = out.reserved2 = 0.0f;
  return out;
}

typedef struct {
  TSRN_LineColors top;
  TSRN_LineColors mid;
  TSRN_LineColors bottom;
} TSRN_Kernel3x3Colors;

TSRN_OVERLOAD TSRN_Kernel3x3Colors make_Kernel3x3Colors(__read_only image2d_t texture, float2 coord,
                                                        float radius) {
  float dy = radius / (float)get_image_height(texture);
  TSRN_Kernel3x3Colors k;
  k.top = make_LineColors(texture, coord, -dy, radius);
  k.mid = make_LineColors(texture, coord, 0.0f, radius);
  k.bottom = make_LineColors(texture, coord, dy, radius);
  return k;
}

TSRN_OVERLOAD TSRN_Kernel3x3Colors make_Kernel3x3Colors(__read_only image2d_t texture, int2 pixel,
                                                        int radius) {
  TSRN_Kernel3x3Colors k;
  k.top = make_LineColors(texture, pixel, -radius, radius);
  k.mid = make_LineColors(texture, pixel, 0, radius);
  k.bottom = make_LineColors(texture, pixel, radius, radius);
  return k;
}
