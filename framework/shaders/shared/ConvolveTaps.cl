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
