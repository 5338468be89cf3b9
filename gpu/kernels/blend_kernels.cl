// Blends an overlay texture onto a source texture through a mask.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"

TSRN_INLINE float4 blend_read(__read_only image2d_t t, int2 size, int2 gid, int int_mode) {
  switch (int_mode) {
    case TSRN_Bicubic: return bicubic_sampled_color(t, size, gid);
    case TSRN_Smooth_Bicubic: return smooth_bicubic_sampled_color(t, size, gid);
    case TSRN_BoxAverage: return box_average_sampled_color(t, size, gid);
    default: return sampled_color(t, size, gid);
  }
}

__kernel void kernel_blend(__read_only image2d_t source, __write_only image2d_t destination,
                           __read_only image2d_t overlay, uint has_mask, float opacity, int mode,
                           int int_mode, __read_only image2d_t mask) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 base = blend_read(source, size, gid, int_mode);
  float4 over = blend_read(overlay, size, gid, int_mode);
  // A 1 x 1 mask (the "no mask" placeholder) is one read: its bicubic enlargement is itself.
  const bool single = get_image_width(mask) == 1 && get_image_height(mask) == 1;
  float4 m = has_mask == 0 ? (float4)(1.0f)
             : single ? read_imagef(mask, nearest_sampler, (int2)(0, 0))
                      : bicubic_sampled_color(mask, size, gid);
  m *= opacity;
  // The overlay's own alpha pre-mixes it with the base; the mode then sees an opaque layer.
  over = mix(base, over, over.w);
  write_imagef(destination, gid, blend(base, over, mode, m));
}

// A 12 x 12 checkerboard with colour ramps on its lit squares, for looking at a chain by eye.
__kernel void kernel_grid(int levels, __write_only image2d_t destination) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float2 u = convert_float2(gid) / convert_float2(max(size - 1, (int2)(1)));
  float index = (float)(((int)(u.y * 12.0f) + (int)(u.x * 12.0f)) % 2);
  write_imagef(destination, gid, (float4)(index * u.x, index * u.y, index, 1.0f));
}
