// Film damage: up to six patches laid over the frame in one pass, in slot order. The kernels
// differ only in how many (patch, params) pairs they take; the damage mask comes last.
#include "framework/shaders/shared/FilmPatch.cl"

#define TSRN_PATCH_PAIR(k) , __read_only image2d_t patch##k, __constant const patch_params_t* params##k
#define TSRN_PATCH_ONE(k) c = patch_color_one(tex.gid, tex.size, c, patch##k, damage_mask, params##k);

#define TSRN_PATCH_KERNEL(name, PAIRS, APPLY)                                                           \
  __kernel void name(__read_only image2d_t inTexture, __write_only image2d_t outTexture PAIRS,          \
                     __read_only image2d_t damage_mask) {                                               \
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(outTexture)};              \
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
