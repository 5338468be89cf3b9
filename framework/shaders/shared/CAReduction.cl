// Chromatic-aberration reduction: chroma averaging along one axis in CIE L*a*b* (lightness
// stays, a* and b* become the mean of the window), the fringe mask (overlay pass) at the working
// size and the chroma replacement (reduction pass) at full size.
#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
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

// s = the working copy of the frame, p = its edge map, h = its blurred copy.
__kernel void kernel_ca_reduction_overlay(__read_only image2d_t source, __write_only image2d_t destination,
                                          __read_only image2d_t ca_path, __read_only image2d_t ca_highlights,
                                          float ca_reduction, float ca_details) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 s = sampled_color(source, size, gid);
  float4 p = sampled_color(ca_path, size, gid);
  float4 h = sampled_color(ca_highlights, size, gid);

  // Fringes sit next to highlights and on edges.
  float l = lum(h.xyz);
  float edge = p.x + p.y + p.z;
  float t = smoothstep(0.5f, 1.0f, l);
  float ti = t * (1.0f - (t - smoothstep(0.0f, 0.2f, 1.0f - l)));
  float m = smoothstep(0.2f, 1.0f, edge) * ti;

  // The colour with its hue pulled to red and, the further the hue is from red, towards grey.
  float3 hsv = ZVQrgb2hsv(s.xyz);
  float lx = clamp(4.0f * hsv.x, 0.0f, 1.0f);
  hsv.x = 0.0f;
  float3 q = ZVQhsv2rgb(hsv);
  q = q + (dot(s.xyz, kZVQ_Y_YCbCr_factor) - q) * lx;

  float hue = ZVQrgb2hsv(s.xyz).x;
  float w = m * clamp(2.0f * ca_reduction * clamp(1.0f - 0.7f * hue * hue * hue, 0.0f, 1.0f), 0.0f, 1.0f);
  float3 r = s.xyz + (q - s.xyz) * w;
  float3 out = smoothstep(0.0f, 1.0f, (s.xyz - r) * ca_details * 8.0f);
  write_imagef(destination, gid, (float4)(out, s.w));
}

// p = the fringe mask, s = the full-size source, a = the chroma average of the working copy.
__kernel void kernel_ca_reduction(__read_only image2d_t source, __write_only image2d_t destination,
                                  __read_only image2d_t ca_path, __read_only image2d_t average_text) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 p = sampled_color(ca_path, size, gid);
  float4 s = sampled_color(source, size, gid);
  float4 a = sampled_color(average_text, size, gid);
  float k = smoothstep(0.5f, 1.0f, dot(p.xyz, (float3)(1.1f, 0.8f, 1.1f)));
  float3 li = ZVQrgb2lab(s.xyz);
  float3 la = ZVQrgb2lab(a.xyz);
  li.y = li.y + (la.y - li.y) * k;
  li.z = li.z + (la.z - li.z) * k;
  write_imagef(destination, gid, (float4)(ZVQlab2rgb(li), s.w));
}
