// The record of one placed damage patch (host mirror: framework/assets/PatchParams.h), 88 bytes.
#include "gpu/kernels/common.cl"

typedef struct {
  float2 position;       // patch centre as fractions of the frame width and height
  float2 scale;          // magnification of the patch image
  float viewport_scale;  // frame size relative to the reference size
  float angle;           // radians
  float warp[9];         // perspective matrix, column by column
  float opacity;
  float chromaticity;    // 0 the patch's own grey, 1 tinted
  uint flip_vertical;
  uint flip_horizontal;
  uint inverse;          // negative patch: darkens
  uint overlay;          // opaque overlay mode (unused by the damage stage)
  uint mask_mode;        // not read
} patch_params_t;
