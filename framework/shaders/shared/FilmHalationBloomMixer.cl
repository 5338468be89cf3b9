// Joins the halation composite and the bloom glow, both made from the same untouched frame.
// The halation layer holds the composite (frame plus its halation), the bloom layer the glow
// alone; a mask view shows the added light of its effect. Nothing is clamped.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

__kernel void kernel_halation_bloom_mixer(__read_only image2d_t source, __write_only image2d_t destination,
                                          __read_only image2d_t bloom_layer, __read_only image2d_t halation_layer,
                                          uint bloom_enabled, uint halation_enabled, uint bloom_mask_mode,
                                          uint halation_mask_mode) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 c = sampled_color(source, tex.size, tex.gid);
  float4 r = c;
  if (halation_enabled != 0) {
    const float4 h = sampled_color(halation_layer, tex.size, tex.gid);
    const float4 halo = halation_mask_mode != 0 ? h - c : h;
    if (bloom_enabled == 0) {
      r = halo;
    } else {
      const float4 b = sampled_color(bloom_layer, tex.size, tex.gid);
      if (bloom_mask_mode != 0)
        r = halation_mask_mode != 0 ? fmax(halo, b) : b;
      else
        r = halation_mask_mode != 0 ? halo : h + b;
    }
  } else if (bloom_enabled != 0) {
    const float4 b = sampled_color(bloom_layer, tex.size, tex.gid);
    r = bloom_mask_mode != 0 ? b : b + c;
  }
  write_image(destination, tex.gid, (float4)(r.xyz, c.w));
}
