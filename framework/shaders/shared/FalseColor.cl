// False-colour exposure display: each texel's luminance picks one of `levels` palette colours
// in bands of width 1 / (levels - 1); luminance 1 and above takes the last entry.
#include "gpu/kernels/resample.cl"

__kernel void kernel_falseColor(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
                                __global const float* color_map, int levels) {
  int2 size = (int2)(get_image_width(outTexture), get_image_height(outTexture));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 c = sampled_color(inTexture, size, gid);
  float l = dot(c.xyz, kZVQ_Y_YUV_factor);
  // Truncation toward zero; the saturating form keeps huge and NaN luminances defined (NaN
  // gives 0), which a plain cast does not. In single precision the weighted sum of white can come
  // out as 1 - 2^-24, just short of the last band: the bands start 1e-5 of an index early,
  // far above that rounding and far below any visible step.
  int index = clamp(convert_int_sat(l * (float)(levels - 1) + 1e-5f), 0, levels - 1);
  __global const float* entry = color_map + 3 * index;
  write_imagef(outTexture, gid, (float4)(entry[0], entry[1], entry[2], c.w));
}
