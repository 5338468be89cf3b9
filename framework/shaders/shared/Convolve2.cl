// One pass of the fast blur: merged taps read bilinearly at fractional offsets, so two
// neighbouring weights cost one read. weights[0] is the centre half-weight, read at +0 and -0.
#include "gpu/kernels/resample.cl"

__kernel void kernel_convolve2_line(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
                                    __global const float* weights, __global const float* offsets,
                                    int samples, float2 direction) {
  int2 size = (int2)(get_image_width(outTexture), get_image_height(outTexture));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float2 c = convert_float2(gid);
  float2 hi = convert_float2(size - 1);
  float4 sum = (float4)(0.0f);
  for (int i = 0; i < samples; ++i) {
    float2 d = direction * offsets[i];
    float2 p0 = c + d, p1 = c - d;
    // A tap that would leave the image reads the centre instead.
    p0 = select(p0, c, (int2)(p0 < 0.0f || p0 > hi));
    p1 = select(p1, c, (int2)(p1 < 0.0f || p1 > hi));
    sum += weights[i] * (tex2D_bilinear(inTexture, p0.x, p0.y) + tex2D_bilinear(inTexture, p1.x, p1.y));
  }
  write_imagef(outTexture, gid, sum);
}
