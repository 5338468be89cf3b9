// Separable maximum and minimum filters, one axis per dispatch (step (1, 0) or (0, 1)).
#include "gpu/kernels/common.cl"

// Source texel of destination texel gid. Equal sizes map every texel to itself; scaling by the
// size rather than size - 1 would move the last column and row one texel out, so their windows
// would lose their inner texel.
TSRN_INLINE int2 morph_source_texel(int2 gid, int2 destination_size, int2 source_size) {
  if (destination_size.x == source_size.x && destination_size.y == source_size.y) return gid;
  float2 d = convert_float2(max(destination_size - 1, (int2)(1)));
  return convert_int2(convert_float2(gid) / d * convert_float2(source_size));
}

#define MORPH_KERNEL(NAME, OP)                                                                    \
  __kernel void NAME(__read_only image2d_t source, __write_only image2d_t destination, int size,  \
                     int2 step) {                                                                 \
    int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));            \
    int2 gid = (int2)(get_global_id(0), get_global_id(1));                                       \
    if (gid.x >= dsize.x || gid.y >= dsize.y) return;                                            \
    int2 g = morph_source_texel(gid, dsize, (int2)(get_image_width(source), get_image_height(source))); \
    /* Seeded with the centre texel, so values outside [0, 1] survive. */                        \
    float4 r = read_imagef(source, nearest_sampler, g);                                          \
    for (int j = -size; j <= size; ++j) r = OP(r, read_imagef(source, nearest_sampler, g + j * step)); \
    write_imagef(destination, gid, r);                                                           \
  }

MORPH_KERNEL(kernel_dilate, fmax)
MORPH_KERNEL(kernel_erode, fmin)

// The same windows for a source of the destination's size, MORPH_STRIP texels along the pass per
// work item: the run of texels under the strip and its windows is read once (MORPH_STRIP +
// 2 size reads instead of (2 size + 2) per texel), one array per channel, and the window runs
// on sixteen lanes. The host runs these for windows up to MORPH_MAX_SIZE and the per-texel form
// above otherwise.
#define MORPH_STRIP 16
#define MORPH_MAX_SIZE 24
#define MORPH_LINE (MORPH_STRIP + 2 * MORPH_MAX_SIZE)

#define MORPH_STRIP_KERNEL(NAME, OP)                                                                          \
  __kernel void NAME(__read_only image2d_t source, __write_only image2d_t destination, int size, int2 step) { \
    const int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));                 \
    const bool along_x = step.x != 0;                                                                        \
    const int2 start = along_x ? (int2)((int)get_global_id(0) * MORPH_STRIP, (int)get_global_id(1))        \
                               : (int2)((int)get_global_id(0), (int)get_global_id(1) * MORPH_STRIP);       \
    if (start.x >= dsize.x || start.y >= dsize.y) return;                                                   \
    float l0[MORPH_LINE], l1[MORPH_LINE], l2[MORPH_LINE], l3[MORPH_LINE];                                   \
    /* Reads past the edges are clamped to them, as the sampler does for the per-texel form. */            \
    for (int k = 0; k < MORPH_STRIP + 2 * size; ++k) {                                                       \
      const float4 c = read_imagef(source, nearest_sampler, start + (k - size) * step);                     \
      l0[k] = c.x, l1[k] = c.y, l2[k] = c.z, l3[k] = c.w;                                                    \
    }                                                                                                        \
    /* Seeded with the centre texel, so values outside [0, 1] survive. */                                   \
    float16 r0 = vload16(0, l0 + size), r1 = vload16(0, l1 + size);                                          \
    float16 r2 = vload16(0, l2 + size), r3 = vload16(0, l3 + size);                                          \
    for (int k = 0; k <= 2 * size; ++k) {                                                                    \
      r0 = OP(r0, vload16(0, l0 + k)), r1 = OP(r1, vload16(0, l1 + k));                                     \
      r2 = OP(r2, vload16(0, l2 + k)), r3 = OP(r3, vload16(0, l3 + k));                                     \
    }                                                                                                        \
    vstore16(r0, 0, l0), vstore16(r1, 0, l1), vstore16(r2, 0, l2), vstore16(r3, 0, l3);                      \
    const int length = along_x ? dsize.x - start.x : dsize.y - start.y;                                      \
    const int n = min(MORPH_STRIP, length);                                                                  \
    for (int j = 0; j < n; ++j) write_imagef(destination, start + j * step, (float4)(l0[j], l1[j], l2[j], l3[j])); \
  }

MORPH_STRIP_KERNEL(kernel_dilate_strips, fmax)
MORPH_STRIP_KERNEL(kernel_erode_strips, fmin)
