#include "gpu/kernels/opencl/opencl.cl"

__constant sampler_t linear_normalized_sampler =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_MIRRORED_REPEAT | CLK_FILTER_LINEAR;
__constant sampler_t nearest_sampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Integer coordinates read the texel itself, clamped to the edge.
TSRN_OVERLOAD float4 read_image(__read_only image1d_t image, int x) {
  return read_imagef(image, nearest_sampler, x);
}
TSRN_OVERLOAD float4 read_image(__read_only image2d_t image, int2 xy) {
  return read_imagef(image, nearest_sampler, xy);
}
TSRN_OVERLOAD float4 read_image(__read_only image3d_t image, int3 xyz) {
  return read_imagef(image, nearest_sampler, (int4)(xyz, 0));
}

// Float coordinates are normalised (0..1) and filtered linearly, mirrored at the edges.
TSRN_OVERLOAD float4 read_image(__read_only image1d_t image, float x) {
  return read_imagef(image, linear_normalized_sampler, x);
}
TSRN_OVERLOAD float4 read_image(__read_only image2d_t image, float2 xy) {
  return read_imagef(image, linear_normalized_sampler, xy);
}
TSRN_OVERLOAD float4 read_image(__read_only image3d_t image, float3 xyz) {
  return read_imagef(image, linear_normalized_sampler, (float4)(xyz, 0.0f));
}
TSRN_OVERLOAD float4 read_image(__read_only image3d_t image, float4 xyzw) {
  return read_imagef(image, linear_normalized_sampler, xyzw);
}

// A 1D table per channel: red looked up at x, green at y, blue at z; w passes through.
TSRN_OVERLOAD float4 read_image(__read_only image1d_t image, float4 coords) {
  return (float4)(read_imagef(image, linear_normalized_sampler, coords.x).x,
                  read_imagef(image, linear_normalized_sampler, coords.y).y,
                  read_imagef(image, linear_normalized_sampler, coords.z).z, coords.w);
}

TSRN_OVERLOAD void write_image(__write_only image1d_t image, int x, float4 color) {
  write_imagef(image, x, color);
}
TSRN_OVERLOAD void write_image(__write_only image2d_t image, int2 xy, float4 color) {
  write_imagef(image, xy, color);
}
TSRN_OVERLOAD void write_image(__write_only image3d_t image, int3 xyz, float4 color) {
  write_imagef(image, (int4)(xyz, 0), color);
}

TSRN_OVERLOAD bool get_texel_boundary(Texel1d tex) { return tex.gid < tex.size; }
TSRN_OVERLOAD bool get_texel_boundary(Texel2d tex) {
  return tex.gid.x < tex.size.x && tex.gid.y < tex.size.y;
}
TSRN_OVERLOAD bool get_texel_boundary(Texel3d tex) {
  return tex.gid.x < tex.size.x && tex.gid.y < tex.size.y && tex.gid.z < tex.size.z;
}

TSRN_OVERLOAD float get_texel_coords(Texel1d tex) {
  return (float)tex.gid / (float)(tex.size - 1);
}
TSRN_OVERLOAD float2 get_texel_coords(Texel2d tex) {
  return convert_float2(tex.gid) / convert_float2(tex.size - 1);
}
TSRN_OVERLOAD float3 get_texel_coords(Texel3d tex) {
  return convert_float3(tex.gid) / convert_float3(tex.size - 1);
}

TSRN_INLINE float3 compress(float3 rgb, float2 compression) {
  return compression.x * rgb + compression.y;
}
