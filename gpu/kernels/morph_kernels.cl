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
// 2 size reads instead of (2 size + 2) per texel). The host runs these for windows up to
// MORPH_MAX_SIZE and the per-texel form above otherwise.
#define MORPH_STRIP 16
#define MORPH_MAX_SIZE 24

#define MORPH_STRIP_KERNEL(NAME, OP)                                                                          \
  __kernel void NAME(__read_only image2d_t source, __write_only image2d_t destination, int size, int2 step) { \
    const int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));                 \
    const bool along_x = step.x != 0;                                                                        \
    const int2 start = along_x ? (int2)((int)get_global_id(0) * MORPH_STRIP, (int)get_global_id(1))        \
                               : (int2)((int)get_global_id(0), (int)get_global_id(1) * MORPH_STRIP);       \
    if (start.x >= dsize.x || start.y >= dsize.y) return;                                                   \
    float4 line[MORPH_STRIP + 2 * MORPH_MAX_SIZE];                                                           \
    const int count = MORPH_STRIP + 2 * size;                                                                \
    /* Reads past the edges are clamped to them, as the sampler does for the per-texel form. */            \
    for (int k = 0; k < count; ++k) line[k] = read_imagef(source, nearest_sampler, start + (k - size) * step); \
    const int length = along_x ? dsize.x - start.x : dsize.y - start.y;                                      \
    const int n = min(MORPH_STRIP, length);                                                                  \
    for (int j = 0; j < n; ++j) {                                                                            \
      float4 r = line[j + size];                                                                             \
      for (int k = 0; k <= 2 * size; ++k) r = OP(r, line[j + k]);                                            \
      write_imagef(destination, start + j * step, r);                                                        \
    }                                                                                                        \
  }

MORPH_STRIP_KERNEL(kernel_dilate_strips, fmax)
MORPH_STRIP_KERNEL(kernel_erode_strips, fmin)
