// Film damage: up to six patches laid over the frame in one pass, in slot order. The kernels
// differ only in how many (patch, params) pairs they take; the damage mask and the tiles to
// draw come last.
#include "framework/shaders/shared/FilmPatch.cl"

#define TSRN_PATCH_PAIR(k) , __read_only image2d_t patch##k, __constant const patch_params_t* params##k
#define TSRN_PATCH_ONE(k) c = patch_color_one(tex.gid, tex.size, c, patch##k, damage_mask, params##k);

// A pass runs over a list of 16 x 16 tiles of the frame (the ones its patches can reach): it
// reads those tiles from a copy of the frame (inTexture, the frame's size) and writes the frame.
#define TSRN_PATCH_TILE 16

// The tiles of the frame copied before a pass reads them.
__kernel void kernel_tessaran_patch_tiles_copy(__read_only image2d_t frame, __write_only image2d_t copy,
                                               __global const int2* tiles, int tile_count) {
  const int t = get_global_id(0) / TSRN_PATCH_TILE;
  if (t >= tile_count) return;
  const int2 gid = tiles[t] + (int2)(get_global_id(0) % TSRN_PATCH_TILE, get_global_id(1));
  Texel2d tex = {gid, get_image_dim(copy)};
  if (!get_texel_boundary(tex)) return;
  write_image(copy, tex.gid, read_image(frame, tex.gid));
}

#define TSRN_PATCH_KERNEL(name, PAIRS, APPLY)                                                           \
  __kernel void name(__read_only image2d_t inTexture, __write_only image2d_t outTexture PAIRS,          \
                     __read_only image2d_t damage_mask, __global const int2* tiles, int tile_count) {   \
    const int t = get_global_id(0) / TSRN_PATCH_TILE;                                                   \
    if (t >= tile_count) return;                                                                        \
    const int2 gid = tiles[t] + (int2)(get_global_id(0) % TSRN_PATCH_TILE, get_global_id(1));           \
    Texel2d tex = {gid, get_image_dim(outTexture)};                                                     \
    if (!get_texel_boundary(tex)) return;                                                               \
    float4 c = sampled_color(inTexture, tex.size, tex.gid);                                             \
    APPLY                                                                                               \
    write_image(outTexture, tex.gid, c);                                                                \
  }

#define TSRN_PAIRS1 , __read_only image2d_t patch, __constant const patch_params_t* params
#define TSRN_PAIRS2 TSRN_PAIRS1 TSRN_PATCH_PAIR(2)
#define TSRN_PAIRS3 TSRN_PAIRS2 TSRN_PATCH_PAIR(3)
#define TSRN_PAIRS4 TSRN_PAIRS3 TSRN_PATCH_PAIR(4)
#define TSRN_PAIRS5 TSRN_PAIRS4 TSRN_PATCH_PAIR(5)
#define TSRN_PAIRS6 TSRN_PAIRS5 TSRN_PATCH_PAIR(6)
#define TSRN_APPLY1 c = patch_color_one(tex.gid, tex.size, c, patch, damage_mask, params);
#define TSRN_APPLY2 TSRN_APPLY1 TSRN_PATCH_ONE(2)
#define TSRN_APPLY3 TSRN_APPLY2 TSRN_PATCH_ONE(3)
#define TSRN_APPLY4 TSRN_APPLY3 TSRN_PATCH_ONE(4)
#define TSRN_APPLY5 TSRN_APPLY4 TSRN_PATCH_ONE(5)
#define TSRN_APPLY6 TSRN_APPLY5 TSRN_PATCH_ONE(6)

TSRN_PATCH_KERNEL(kernel_tessaran_patch01_overlay, TSRN_PAIRS1, TSRN_APPLY1)
TSRN_PATCH_KERNEL(kernel_tessaran_patch02_overlay, TSRN_PAIRS2, TSRN_APPLY2)
TSRN_PATCH_KERNEL(kernel_tessaran_patch03_overlay, TSRN_PAIRS3, TSRN_APPLY3)
TSRN_PATCH_KERNEL(kernel_tessaran_patch04_overlay, TSRN_PAIRS4, TSRN_APPLY4)
TSRN_PATCH_KERNEL(kernel_tessaran_patch05_overlay, TSRN_PAIRS5, TSRN_APPLY5)
TSRN_PATCH_KERNEL(kernel_tessaran_patch06_overlay, TSRN_PAIRS6, TSRN_APPLY6)
