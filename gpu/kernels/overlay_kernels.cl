// Lays an overlay image over a frame: the overlay, already fitted to the frame, sits at an
// offset and is composited with an opacity, optionally mirrored.
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"

__kernel void kernel_overlay_image(__read_only image2d_t source, __write_only image2d_t destination,
                                   __read_only image2d_t overlay, float opacity, uint is_h_flipped,
                                   uint is_v_flipped, float2 offset) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 base = sampled_color(source, size, gid);
  int2 o = tsrn_image_size(overlay);
  // convert_int2 truncates toward zero: a half-texel offset places the overlay on the row below.
  int2 c = gid - convert_int2(offset);
  float4 over = (float4)(0.0f);
  if (c.x >= 0 && c.x < o.x && c.y >= 0 && c.y < o.y) {
    if (is_h_flipped != 0) c.x = o.x - 1 - c.x;
    if (is_v_flipped != 0) c.y = o.y - 1 - c.y;
    over = tsrn_texel(overlay, c.x, c.y);
  }
  float4 r = mix(base, over, over.w);
  // The normal blend clamps: at full opacity the whole frame comes out in [0, 1], alpha 1.
  write_imagef(destination, gid, blend(base, r, TSRN_Normal, (float4)(opacity)));
}
