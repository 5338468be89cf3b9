// Strips of the per-texel stages of the film look (framework/StripKernel.h): a work item takes
// sixteen texels of a row, read into one float16 vector per channel, so the stage's arithmetic
// runs on vector lanes (what the CPU device vectorises); only the reads and writes go texel by
// texel. Texels past the row's end repeat its last one and are not written.
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/HalationMath.cl"

typedef struct {
  float16 r, g, b, a;
} TSRN_Strip;

TSRN_INLINE TSRN_Strip point_strip_read(__read_only image2d_t source, int2 size, int x0, int y) {
  float4 c[TSRN_STRIP];
  // A source of the frame's size (every stage of the chain but a resampled mask) is read
  // without a sampler, the cheaper call on the CPU device.
  if (all(tsrn_image_size(source) == size)) {
    for (int j = 0; j < TSRN_STRIP; ++j) c[j] = read_imagef(source, (int2)(min(x0 + j, size.x - 1), y));
  } else {
    sampled_color_strip(source, size, x0, y, c);
  }
  float r[TSRN_STRIP], g[TSRN_STRIP], b[TSRN_STRIP], a[TSRN_STRIP];
  for (int j = 0; j < TSRN_STRIP; ++j) r[j] = c[j].x, g[j] = c[j].y, b[j] = c[j].z, a[j] = c[j].w;
  TSRN_Strip s = {vload16(0, r), vload16(0, g), vload16(0, b), vload16(0, a)};
  return s;
}

TSRN_INLINE void point_strip_write(__write_only image2d_t destination, int2 size, int x0, int y, TSRN_Strip s) {
  float r[TSRN_STRIP], g[TSRN_STRIP], b[TSRN_STRIP], a[TSRN_STRIP];
  vstore16(s.r, 0, r), vstore16(s.g, 0, g), vstore16(s.b, 0, b), vstore16(s.a, 0, a);
  const int n = min(TSRN_STRIP, size.x - x0);
  for (int j = 0; j < n; ++j) write_imagef(destination, (int2)(x0 + j, y), (float4)(r[j], g[j], b[j], a[j]));
}

// GrainUtils' get_split_opacity on sixteen lumas: a Gaussian weight around mu of width p, e^x
// as 2^(x log2 e) through the vectorising exp2 of HalationMath.cl.
TSRN_INLINE float16 get_split_opacity16(float16 luma, float mu, float p) {
  const float16 d = (luma - mu) / p;
  return halation_exp2(-0.5f * d * d * 1.44269504f);
}
