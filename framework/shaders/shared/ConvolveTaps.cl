// Where the fast blur's merged taps read on a private line, shared by its image and plane passes
// (Convolve2.cl) and the bloom emitter's plane passes (FilmBloomEmitter.cl).
#include "gpu/kernels/resample.cl"

// How far the list reaches either side of a texel, in whole texels of the line: the furthest
// offset, one beyond for the bilinear read and one before for the shift.
TSRN_INLINE int convolve_reach(__global const float* offsets, int samples) {
  int reach = 2;
  for (int i = 0; i < samples; ++i) reach = max(reach, (int)ceil(offsets[i]) + 2);
  return reach;
}

// The tap at offset d of sixteen neighbouring texels c (lane j at c.s0 + j) on a line of
// `count` texels starting at position `base`: each lane reads line[k] and line[k + 1] mixed by
// f, as the bilinear read at c + d (a tap that would leave the image reads the centre, shifted
// by the library's tenth of a texel), clamped to the line. Returns whether the lanes read one
// run of consecutive texels from k.s0 (two vector loads per channel then).
TSRN_INLINE __attribute__((always_inline)) bool convolve_tap_at(float16 c, float d, float hi, int base, int count,
                                                                float16* f, int16* k) {
  float16 p = c + d;
  p = select(p, c, (p < 0.0f) | (p > hi));
  p -= TSRN_SAMPLE_SHIFT;
  const float16 u = floor(p);
  *f = p - u;
  *k = clamp(convert_int16(u) - base, 0, count - 2);
  const int16 run = (int16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) + (*k).s0;
  return all(*k == run);
}

// Taps of the list as the texels they read, for a texel whose taps all stay inside the image:
// at integer positions the tap at +-d reads texels at + k and at + k + 1 (k = floor(d - shift))
// with the same fraction for every position, so each tap is two weights on fixed neighbours.
// Returns the number of entries (two per merged tap).
#define CONVOLVE_TAPS 36
TSRN_INLINE int convolve_fixed_taps(__global const float* weights, __global const float* offsets, int samples,
                                   int* k, float* wa, float* wb) {
  const int n = min(2 * samples, CONVOLVE_TAPS);
  for (int i = 0; i < n; ++i) {
    const float d = ((i & 1) ? -offsets[i >> 1] : offsets[i >> 1]) - TSRN_SAMPLE_SHIFT;
    const float u = floor(d), f = d - u, w = weights[i >> 1];
    k[i] = (int)u;
    wa[i] = w * (1.0f - f);
    wb[i] = w * f;
  }
  return n;
}

// The taps at one position `at` of a private line (texel k at position base + k, `count`
// texels): what convolve_tap_at's lanes read, for one texel. The row passes sum the column
// before a strip with it, to apply the bilinear read's mix across with the previous column to
// the row sums (the passes are linear) instead of to every tap of the column pass.
TSRN_INLINE float convolve_line_at(const float* line, float at, float hi, int base, int count,
                                   __global const float* weights, __global const float* offsets, int samples) {
  float sum = 0.0f;
  for (int i = 0; i < 2 * samples; ++i) {
    const float d = (i & 1) ? -offsets[i >> 1] : offsets[i >> 1];
    float p = at + d;
    if (p < 0.0f || p > hi) p = at;
    p -= TSRN_SAMPLE_SHIFT;
    const float u = floor(p), f = p - u;
    const int q = clamp((int)u - base, 0, count - 2);
    sum += weights[i >> 1] * mix(line[q], line[q + 1], f);
  }
  return sum;
}

// The same sum for a position whose taps all stay inside the image and the line: the fixed
// neighbours of convolve_fixed_taps (k, wa, wb, n entries) read around line index q. The row
// passes take the column before a strip this way wherever the strip's own taps are fixed
// (every tap of that column then stays inside as well): n multiply-adds instead of a floor
// and a clamp per tap.
TSRN_INLINE float convolve_line_fixed(const float* line, int q, const int* k, const float* wa, const float* wb,
                                      int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += wa[i] * line[q + k[i]] + wb[i] * line[q + k[i] + 1];
  return sum;
}

// A strip's row sums (lane j at position along0 + j) mixed across with the column before each
// lane by the bilinear read's step: `before` is the sum at along0 - 1 (the strip's own first
// lane at the left edge, as the clamped read).
TSRN_INLINE float16 convolve_mix_across(float16 sums, float before, int along0) {
  float t[17];
  t[0] = along0 > 0 ? before : sums.s0;
  vstore16(sums, 0, t + 1);
  const float16 c = (float)along0 + tsrn_lanes16();
  return mix(vload16(0, t), sums, c - TSRN_SAMPLE_SHIFT - floor(c - TSRN_SAMPLE_SHIFT));
}

// The column passes' form for one texel row y: tap i of the merged list (the even taps at +d,
// the odd at -d) read bilinearly between rows *r0 and *r1 (clamped to the image) mixed by the
// returned fraction; a tap that would leave the image reads the centre.
TSRN_INLINE __attribute__((always_inline)) float convolve_column_tap(__global const float* offsets, int i, int y,
                                                                     int height, int* r0, int* r1) {
  const float d = (i & 1) ? -offsets[i >> 1] : offsets[i >> 1];
  float p = (float)y + d;
  if (p < 0.0f || p > (float)(height - 1)) p = (float)y;
  p -= TSRN_SAMPLE_SHIFT;
  const float u = floor(p);
  *r0 = clamp((int)u, 0, height - 1);
  *r1 = clamp((int)u + 1, 0, height - 1);
  return p - u;
}
