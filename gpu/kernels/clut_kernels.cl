// Colour look-up tables: identity generators and the conversions between 1D, square 2D and 3D
// tables. Every conversion writes the source table looked up at the identity's own colour.
#include "gpu/kernels/common.cl"

// Tables are read at texel centres with clamp-to-edge: texel k of an N-step table holds the
// value for k / (N - 1), so input c lives at (c * (N - 1) + 0.5) / N in normalised
// coordinates. Reading at c itself would put 0 and 1 on the outer texel edges and bend every
// table away from its own samples.
__constant sampler_t clut_sampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

TSRN_INLINE float3 clut_centre(float3 c, float3 n) {
  return (clamp(c, 0.0f, 1.0f) * (n - 1.0f) + 0.5f) / n;
}

TSRN_INLINE float3 sample1DLut(float3 rgb, __read_only image1d_t lut) {
  float n = (float)get_image_width(lut);
  float3 p = clut_centre(rgb, (float3)(n));
  return (float3)(read_imagef(lut, clut_sampler, p.x).x,
                  read_imagef(lut, clut_sampler, p.y).y,
                  read_imagef(lut, clut_sampler, p.z).z);
}

TSRN_INLINE float3 sample3DLut(float3 rgb, __read_only image3d_t lut) {
  float3 n = (float3)(get_image_width(lut), get_image_height(lut), get_image_depth(lut));
  float3 p = clut_centre(rgb, n);
  return read_imagef(lut, clut_sampler, (float4)(p, 0.0f)).xyz;
}

// A square table of clevel x clevel tiles, each cube x cube texels (cube = clevel^2): blue
// picks the tile, red and green the texel inside it; two tiles are mixed along blue.
TSRN_INLINE float3 sample2DLut(float3 rgb, __read_only image2d_t lut) {
  rgb = clamp(rgb, 0.0f, 1.0f);
  float size = (float)get_image_width(lut);
  float clevel = round(pow(size, 0.33333334f));
  float cube = clevel * clevel;
  float blue = rgb.z * (cube - 1.0f);
  float b1 = floor(blue), b2 = ceil(blue);
  float y1 = floor(b1 / clevel), x1 = b1 - y1 * clevel;
  float y2 = floor(b2 / clevel), x2 = b2 - y2 * clevel;
  float d = 1.0f / clevel;
  float2 inner = (float2)(0.5f / size) + (d - 1.0f / size) * rgb.xy;
  float4 c1 = read_imagef(lut, linear_normalized_sampler, (float2)(x1, y1) * d + inner);
  float4 c2 = read_imagef(lut, linear_normalized_sampler, (float2)(x2, y2) * d + inner);
  return (c1 + (c2 - c1) * (blue - b1)).xyz;
}

__kernel void kernel_make1DLut(__write_only image1d_t d1DLut, float2 compression) {
  int w = get_image_width(d1DLut);
  int x = get_global_id(0);
  if (x >= w) return;
  float c = (float)x / (float)max(w - 1, 1);
  write_imagef(d1DLut, x, (float4)(compress((float3)(c), compression), 1.0f));
}

// Step k of each axis holds k / (N - 1), the value sample2DLut reads at step k.
__kernel void kernel_make2DLut(__write_only image2d_t d2DLut, float2 compression, uint clevel) {
  int2 size = (int2)(get_image_width(d2DLut), get_image_height(d2DLut));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  int q = (int)(clevel * clevel);
  float last = (float)max(q - 1, 1);
  int2 tile = gid / q;
  float b = (float)(tile.x + (int)clevel * tile.y) / last;
  float r = (float)(gid.x - tile.x * q) / last;
  float g = (float)(gid.y - tile.y * q) / last;
  write_imagef(d2DLut, gid, (float4)(compress((float3)(r, g, b), compression), 1.0f));
}

__kernel void kernel_make3DLut(__write_only image3d_t d3DLut, float2 compression) {
  int4 size = (int4)(get_image_width(d3DLut), get_image_height(d3DLut), get_image_depth(d3DLut), 1);
  int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
  if (gid.x >= size.x || gid.y >= size.y || gid.z >= size.z) return;
  float3 last = convert_float3(max(size.xyz - 1, (int3)(1)));
  write_imagef(d3DLut, gid, (float4)(compress(convert_float3(gid.xyz) / last, compression), 1.0f));
}

#define CLUT_1D_PROLOGUE                                                  \
  int x = get_global_id(0);                                               \
  if (x >= get_image_width(DLutOut)) return;                              \
  float3 rgb = read_imagef(DLutIdentity, nearest_sampler, x).xyz;

#define CLUT_2D_PROLOGUE                                                                   \
  int2 gid = (int2)(get_global_id(0), get_global_id(1));                                  \
  if (gid.x >= get_image_width(DLutOut) || gid.y >= get_image_height(DLutOut)) return;     \
  float3 rgb = read_imagef(DLutIdentity, nearest_sampler, gid).xyz;

#define CLUT_3D_PROLOGUE                                                                   \
  int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);             \
  if (gid.x >= get_image_width(DLutOut) || gid.y >= get_image_height(DLutOut) ||           \
      gid.z >= get_image_depth(DLutOut))                                                   \
    return;                                                                                \
  float3 rgb = read_imagef(DLutIdentity, nearest_sampler, gid).xyz;

__kernel void kernel_resample1DLut_to_1DLut(__read_only image1d_t DLutIdentity, __write_only image1d_t DLutOut,
                                            __read_only image1d_t DLut) {
  CLUT_1D_PROLOGUE
  write_imagef(DLutOut, x, (float4)(sample1DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert1DLut_to_2DLut(__read_only image2d_t DLutIdentity, __write_only image2d_t DLutOut,
                                           __read_only image1d_t DLut) {
  CLUT_2D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample1DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert1DLut_to_3DLut(__read_only image3d_t DLutIdentity, __write_only image3d_t DLutOut,
                                           __read_only image1d_t DLut) {
  CLUT_3D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample1DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_resample2DLut_to_2DLut(__read_only image2d_t DLutIdentity, __write_only image2d_t DLutOut,
                                            __read_only image2d_t DLut) {
  CLUT_2D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample2DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert2DLut_to_1DLut(__read_only image1d_t DLutIdentity, __write_only image1d_t DLutOut,
                                           __read_only image2d_t DLut) {
  CLUT_1D_PROLOGUE
  write_imagef(DLutOut, x, (float4)(sample2DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert2DLut_to_3DLut(__read_only image3d_t DLutIdentity, __write_only image3d_t DLutOut,
                                           __read_only image2d_t DLut) {
  CLUT_3D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample2DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_resample3DLut_to_3DLut(__read_only image3d_t DLutIdentity, __write_only image3d_t DLutOut,
                                            __read_only image3d_t DLut) {
  CLUT_3D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample3DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert3DLut_to_1DLut(__read_only image1d_t DLutIdentity, __write_only image1d_t DLutOut,
                                           __read_only image3d_t DLut) {
  CLUT_1D_PROLOGUE
  write_imagef(DLutOut, x, (float4)(sample3DLut(rgb, DLut), 1.0f));
}

__kernel void kernel_convert3DLut_to_2DLut(__read_only image2d_t DLutIdentity, __write_only image2d_t DLutOut,
                                           __read_only image3d_t DLut) {
  CLUT_2D_PROLOGUE
  write_imagef(DLutOut, gid, (float4)(sample3DLut(rgb, DLut), 1.0f));
}

// Flattens a 3D table into a float buffer, red fastest, then green, then blue.
__kernel void kernel_copy_3DLut(__read_only image3d_t d3DLut, __global float* buffer, uint channels) {
  int n = get_image_width(d3DLut);
  int4 gid = (int4)(get_global_id(0), get_global_id(1), get_global_id(2), 0);
  if (gid.x >= n || gid.y >= get_image_height(d3DLut) || gid.z >= get_image_depth(d3DLut)) return;
  float4 c = read_imagef(d3DLut, nearest_sampler, gid);
  size_t index = ((size_t)gid.x + (size_t)n * gid.y + (size_t)n * n * gid.z) * channels;
  buffer[index] = c.x;
  buffer[index + 1] = c.y;
  buffer[index + 2] = c.z;
  if (channels > 3) buffer[index + 3] = 1.0f;
}
