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
