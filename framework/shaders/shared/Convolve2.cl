// One pass of the fast blur: merged taps read bilinearly at fractional offsets around each
// texel (weights[0] is the centre half-weight, read at +0 and -0), along one axis.
//
// Each work item computes a strip of CONVOLVE2_STRIP texels along the pass direction. The
// bilinear reads of the whole strip touch one run of texels on two lines (the -0.1 shift of the
// library's bilinear read mixes in a tenth of the previous line), so the run is read once into
// a private line and every tap interpolates from it: about 3 image reads per texel instead of
// 4 per tap and side. The host dispatches ceil(size / CONVOLVE2_STRIP) work items along the
// direction.
#include "gpu/kernels/resample.cl"

#define CONVOLVE2_STRIP 16
// The private line holds the strip and 36 texels either side: Gaussian lists of every working
// radius (17 merged taps reach 33 texels, plus one beyond for the bilinear read and one before
// for the shift). Longer lists (the B-spline kind above a working radius of about 9) read
// through the filter tap by tap instead. The line lives on the work item's stack; CPU devices
// keep one per work item of a group, so it stays small.
#define CONVOLVE2_REACH 36

__kernel void kernel_convolve2_line(__read_only image2d_t inTexture, __write_only image2d_t outTexture,
                                    __global const float* weights, __global const float* offsets,
                                    int samples, float2 direction) {
  int2 size = (int2)(get_image_width(outTexture), get_image_height(outTexture));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  const bool horizontal = direction.x != 0.0f;
  // Position of the strip: along the direction in steps of a strip, across it one line each.
  int2 start = horizontal ? (int2)(gid.x * CONVOLVE2_STRIP, gid.y) : (int2)(gid.x, gid.y * CONVOLVE2_STRIP);
  if (start.x >= size.x || start.y >= size.y) return;
  const int length = horizontal ? size.x : size.y;
  const int along0 = horizontal ? start.x : start.y;
  const int across = horizontal ? start.y : start.x;
  const int previous = max(across - 1, 0);
  // The reads of the input are clamped to its own edges.
  const int in_length = horizontal ? get_image_width(inTexture) : get_image_height(inTexture);
  const int in_across = horizontal ? get_image_height(inTexture) - 1 : get_image_width(inTexture) - 1;
  const float step = (float)across - TSRN_SAMPLE_SHIFT - floor((float)across - TSRN_SAMPLE_SHIFT);

  int reach = 2;
  for (int i = 0; i < samples; ++i) reach = max(reach, (int)ceil(offsets[i]) + 2);
  const float hi = (float)(length - 1);
  if (reach > CONVOLVE2_REACH) {
    const float2 axis = horizontal ? (float2)(1.0f, 0.0f) : (float2)(0.0f, 1.0f);
    const int strip = min(CONVOLVE2_STRIP, length - along0);
    for (int j = 0; j < strip; ++j) {
      const int at = along0 + j;
      const float2 c = horizontal ? (float2)((float)at, (float)across) : (float2)((float)across, (float)at);
      float4 sum = (float4)(0.0f);
      for (int i = 0; i < samples; ++i) {
        const float d = offsets[i];
        const float a0 = (float)at + d, a1 = (float)at - d;
        const float2 p0 = (a0 < 0.0f || a0 > hi) ? c : c + axis * d;
        const float2 p1 = (a1 < 0.0f || a1 > hi) ? c : c - axis * d;
        sum += weights[i] * (tex2D_bilinear(inTexture, p0.x, p0.y) + tex2D_bilinear(inTexture, p1.x, p1.y));
      }
      write_imagef(outTexture, horizontal ? (int2)(at, across) : (int2)(across, at), sum);
    }
    return;
  }

  // The line under the strip, already mixed across: texel k holds position along0 - reach + k.
  float4 line[CONVOLVE2_STRIP + 2 * CONVOLVE2_REACH];
  const int count = CONVOLVE2_STRIP + 2 * reach;
  for (int k = 0; k < count; ++k) {
    int p = clamp(along0 - reach + k, 0, in_length - 1);
    int2 a = horizontal ? (int2)(p, min(across, in_across)) : (int2)(min(across, in_across), p);
    int2 b = horizontal ? (int2)(p, min(previous, in_across)) : (int2)(min(previous, in_across), p);
    float4 ta = read_imagef(inTexture, nearest_sampler, a);
    float4 tb = read_imagef(inTexture, nearest_sampler, b);
    line[k] = mix(tb, ta, step);
  }

  const int strip = min(CONVOLVE2_STRIP, length - along0);
  for (int j = 0; j < strip; ++j) {
    const float c = (float)(along0 + j);
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < samples; ++i) {
      float p0 = c + offsets[i], p1 = c - offsets[i];
      // A tap that would leave the image reads the centre instead.
      p0 = (p0 < 0.0f || p0 > hi) ? c : p0;
      p1 = (p1 < 0.0f || p1 > hi) ? c : p1;
      p0 -= TSRN_SAMPLE_SHIFT;
      p1 -= TSRN_SAMPLE_SHIFT;
      const float u0 = floor(p0), u1 = floor(p1);
      // Clamped to the line: a list reaching further than the line holds reads its ends.
      const int k0 = clamp((int)u0 - (along0 - reach), 0, count - 2);
      const int k1 = clamp((int)u1 - (along0 - reach), 0, count - 2);
      sum += weights[i] * (mix(line[k0], line[k0 + 1], p0 - u0) + mix(line[k1], line[k1 + 1], p1 - u1));
    }
    const int at = along0 + j;
    write_imagef(outTexture, horizontal ? (int2)(at, across) : (int2)(across, at), sum);
  }
}
