#include "gpu/kernels/lib.cl"
#include "gpu/kernels/finite.cl"
#include "framework/shaders/shared/spaces/ACEScct.cl"

// Packed pixel buffers to and from RGBA textures. The plain pair uses tightly packed float RGBA
// rows; the packed layouts take the byte distance between rows (row_bytes) so that padded host
// images work as they are. Values written to 8- and 16-bit buffers are not clamped.

#define TSRN_TRANSFER_PROLOGUE(image)                                               \
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(image)}; \
  if (!get_texel_boundary(tex)) return;

__kernel void kernel_buffer_to_texture(__global const float* buffer, __write_only image2d_t destination) {
  TSRN_TRANSFER_PROLOGUE(destination)
  size_t i = ((size_t)tex.gid.y * (size_t)tex.size.x + (size_t)tex.gid.x) * 4;
  write_image(destination, tex.gid, vload4(0, buffer + i));
}

__kernel void kernel_texture_to_buffer(__read_only image2d_t source, __global float* buffer) {
  TSRN_TRANSFER_PROLOGUE(source)
  size_t i = ((size_t)tex.gid.y * (size_t)tex.size.x + (size_t)tex.gid.x) * 4;
  vstore4(read_image(source, tex.gid), 0, buffer + i);
}

__kernel void kernel_buffer_to_texture_ap0_acescct(__global const float* buffer,
                                                   __write_only image2d_t destination) {
  TSRN_TRANSFER_PROLOGUE(destination)
  size_t i = ((size_t)tex.gid.y * (size_t)tex.size.x + (size_t)tex.gid.x) * 4;
  write_image(destination, tex.gid, aces_ap0_to_acescct(vload4(0, buffer + i)));
}

__kernel void kernel_texture_to_buffer_acescct_ap0(__read_only image2d_t source, __global float* buffer) {
  TSRN_TRANSFER_PROLOGUE(source)
  size_t i = ((size_t)tex.gid.y * (size_t)tex.size.x + (size_t)tex.gid.x) * 4;
  vstore4(acescct_to_aces_ap0(read_image(source, tex.gid)), 0, buffer + i);
}

// Element index of texel (x, y) in a buffer of `bytes`-sized components, four per texel.
#define TSRN_PACKED_INDEX(bytes) \
  ((size_t)tex.gid.y * (size_t)row_bytes / (bytes) + (size_t)tex.gid.x * 4)

__kernel void kernel_argb_to_texture_8b(__global const uchar* buffer, __write_only image2d_t destination,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  float4 v = convert_float4(vload4(0, buffer + TSRN_PACKED_INDEX(1))) * (1.0f / 255.0f);
  write_image(destination, tex.gid, v.yzwx);
}

__kernel void kernel_texture_to_argb_8b(__read_only image2d_t source, __global uchar* buffer,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  float4 v = read_image(source, tex.gid) * 255.0f;
  vstore4(convert_uchar4(v.wxyz), 0, buffer + TSRN_PACKED_INDEX(1));
}

__kernel void kernel_argb_to_texture_16b(__global const ushort* buffer, __write_only image2d_t destination,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  float4 v = convert_float4(vload4(0, buffer + TSRN_PACKED_INDEX(2))) * (1.0f / 32768.0f);
  write_image(destination, tex.gid, v.yzwx);
}

__kernel void kernel_texture_to_argb_16b(__read_only image2d_t source, __global ushort* buffer,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  float4 v = read_image(source, tex.gid) * 32768.0f;
  vstore4(convert_ushort4(v.wxyz), 0, buffer + TSRN_PACKED_INDEX(2));
}

__kernel void kernel_argb_to_texture_32b(__global const float* buffer, __write_only image2d_t destination,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  write_image(destination, tex.gid, vload4(0, buffer + TSRN_PACKED_INDEX(4)).yzwx);
}

__kernel void kernel_texture_to_argb_32b(__read_only image2d_t source, __global float* buffer,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  vstore4(read_image(source, tex.gid).wxyz, 0, buffer + TSRN_PACKED_INDEX(4));
}

__kernel void kernel_bgra_to_texture_8b(__global const uchar* buffer, __write_only image2d_t destination,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  float4 v = convert_float4(vload4(0, buffer + TSRN_PACKED_INDEX(1))) * (1.0f / 255.0f);
  write_image(destination, tex.gid, v.zyxw);
}

__kernel void kernel_texture_to_bgra_8b(__read_only image2d_t source, __global uchar* buffer,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  float4 v = read_image(source, tex.gid) * 255.0f;
  vstore4(convert_uchar4(v.zyxw), 0, buffer + TSRN_PACKED_INDEX(1));
}

__kernel void kernel_bgra_to_texture_32b(__global const float* buffer, __write_only image2d_t destination,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  write_image(destination, tex.gid, vload4(0, buffer + TSRN_PACKED_INDEX(4)).zyxw);
}

__kernel void kernel_texture_to_bgra_32b(__read_only image2d_t source, __global float* buffer,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  vstore4(read_image(source, tex.gid).zyxw, 0, buffer + TSRN_PACKED_INDEX(4));
}

TSRN_INLINE float4 tsrn_yuva_to_rgba(float y, float u, float v, float a) {
  return (float4)(y + 1.4f * v, y - 0.343f * u - 0.711f * v, y + 1.765f * u, a);
}
TSRN_INLINE float3 tsrn_rgb_to_yuv(float4 c) {
  return (float3)(0.299f * c.x + 0.587f * c.y + 0.114f * c.z,
                  -0.169f * c.x - 0.331f * c.y + 0.5f * c.z,
                  0.5f * c.x - 0.419f * c.y - 0.081f * c.z);
}

__kernel void kernel_vuya_to_texture_8b(__global const uchar* buffer, __write_only image2d_t destination,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  float4 p = convert_float4(vload4(0, buffer + TSRN_PACKED_INDEX(1))) * (1.0f / 255.0f);
  write_image(destination, tex.gid, tsrn_yuva_to_rgba(p.z, p.y - 0.5f, p.x - 0.5f, p.w));
}

__kernel void kernel_texture_to_vuya_8b(__read_only image2d_t source, __global uchar* buffer,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  float4 c = read_image(source, tex.gid);
  float3 yuv = tsrn_rgb_to_yuv(c);
  float4 p = (float4)(yuv.z + 0.5f, yuv.y + 0.5f, yuv.x, c.w) * 255.0f;
  vstore4(convert_uchar4(p), 0, buffer + TSRN_PACKED_INDEX(1));
}

__kernel void kernel_vuya_to_texture_32b(__global const float* buffer, __write_only image2d_t destination,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  float4 p = vload4(0, buffer + TSRN_PACKED_INDEX(4));
  write_image(destination, tex.gid, tsrn_yuva_to_rgba(p.z, p.y, p.x, p.w));
}

__kernel void kernel_texture_to_vuya_32b(__read_only image2d_t source, __global float* buffer,
                                         uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  float4 c = read_image(source, tex.gid);
  float3 yuv = tsrn_rgb_to_yuv(c);
  vstore4((float4)(yuv.z, yuv.y, yuv.x, c.w), 0, buffer + TSRN_PACKED_INDEX(4));
}

__kernel void kernel_bgra16f_to_texture(__global const half* buffer, __write_only image2d_t destination,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(destination)
  size_t group = (size_t)tex.gid.y * (size_t)row_bytes / 8 + (size_t)tex.gid.x;
  write_image(destination, tex.gid, vload_half4(group, buffer).zyxw);
}

__kernel void kernel_texture_to_bgra16f(__read_only image2d_t source, __global half* buffer,
                                        uint row_bytes) {
  TSRN_TRANSFER_PROLOGUE(source)
  size_t group = (size_t)tex.gid.y * (size_t)row_bytes / 8 + (size_t)tex.gid.x;
  vstore_half4_rtz(read_image(source, tex.gid).zyxw, group, buffer);
}

// Float RGBA rows of host memory used in place, each work-item a strip of TSRN_ROW_STRIP texels
// of one row: a transfer is one pass over memory, and long strips keep the cost per work-item
// and per group off it (64 ran faster than 16 or 256 on the CPU device). Row y starts at element
// first_row + y * row_stride; a negative stride walks the rows downwards. kRowStrip of
// gpu/TextureTransfer.cpp plans the dispatch with the same length.
#define TSRN_ROW_STRIP 64

// The frame arrives finite (gpu/kernels/finite.cl), so the film chain needs no pass of its own
// for it. Also counts the non-finite components it meets into non_finite (sources that hold
// them usually come from an upstream node): the count comes with the pass over the frame
// instead of a second, single-threaded one on the host.
__kernel void kernel_rows_to_texture(__global const float* rows, __write_only image2d_t destination,
                                     long first_row, long row_stride, volatile __global uint* non_finite) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_ROW_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  __global const float* row = rows + first_row + (long)y * row_stride;
  const int count = min(TSRN_ROW_STRIP, size.x - x0);
  int finite = 0;
  for (int i = 0; i < count; ++i) {
    const float4 v = vload4(x0 + i, row);
    const int4 ok = finite_components(v);  // -1 where finite
    finite -= ok.x + ok.y + ok.z + ok.w;
    write_imagef(destination, (int2)(x0 + i, y), finite_texel(v));
  }
  if (finite != 4 * count) atomic_add(non_finite, (uint)(4 * count - finite));
}

__kernel void kernel_texture_to_rows(__read_only image2d_t source, __global float* rows, long first_row,
                                     long row_stride) {
  const int2 size = get_image_dim(source);
  const int x0 = (int)get_global_id(0) * TSRN_ROW_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  __global float* row = rows + first_row + (long)y * row_stride;
  const int count = min(TSRN_ROW_STRIP, size.x - x0);
  for (int i = 0; i < count; ++i) vstore4(read_imagef(source, (int2)(x0 + i, y)), x0 + i, row);
}
