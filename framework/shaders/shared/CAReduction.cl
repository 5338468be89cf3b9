// Chroma averaging along one axis in CIE L*a*b*: lightness stays, a* and b* become the mean of
// the window.
#include "gpu/kernels/common.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "gpu/kernels/morph_kernels.cl"

__kernel void kernel_saturation_average(__read_only image2d_t source, __write_only image2d_t destination,
                                        int size, int2 step) {
  int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= dsize.x || gid.y >= dsize.y) return;
  int2 g = morph_source_texel(gid, dsize, (int2)(get_image_width(source), get_image_height(source)));
  float4 c = read_imagef(source, nearest_sampler, g);
  float2 ab = (float2)(0.0f);
  for (int j = -size; j <= size; ++j) {
    ab += ZVQrgb2lab(read_imagef(source, nearest_sampler, g + j * step).xyz).yz;
  }
  ab /= (float)(2 * size + 1);
  float3 lab = ZVQrgb2lab(c.xyz);
  write_imagef(destination, gid, (float4)(ZVQlab2rgb((float3)(lab.x, ab)), c.w));
}
