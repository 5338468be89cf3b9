#pragma once
// Host mirror of `patch_params_t` (framework/shaders/shared/PatchParams.cl): the record of one
// placed damage patch as the patch kernels read it from a device buffer. 88 bytes,
// little-endian; the offsets below are those of the OpenCL C struct.
#include <cstddef>
#include <cstdint>

namespace tessaran {

struct patch_params_t {
  float position[2] = {0, 0};  // patch centre as fractions of the frame width and height
  float scale[2] = {0, 0};     // horizontal and vertical magnification of the patch image
  float viewport_scale = 0;    // frame size relative to the reference size (drawing bounds)
  float angle = 0;             // radians
  float warp[9] = {};          // perspective matrix, column by column (element r + 3c is H[r][c])
  float opacity = 0;
  float chromaticity = 0;
  std::uint32_t flip_vertical = 0;
  std::uint32_t flip_horizontal = 0;
  std::uint32_t inverse = 0;  // negative patch: darkens instead of lightening
  std::uint32_t overlay = 0;  // opaque overlay mode; never set by the damage stage
  std::uint32_t mask_mode = 0;

  bool operator==(const patch_params_t&) const = default;
};
static_assert(sizeof(patch_params_t) == 88);
static_assert(offsetof(patch_params_t, scale) == 8);
static_assert(offsetof(patch_params_t, viewport_scale) == 16);
static_assert(offsetof(patch_params_t, warp) == 24);
static_assert(offsetof(patch_params_t, opacity) == 60);
static_assert(offsetof(patch_params_t, flip_vertical) == 68);
static_assert(offsetof(patch_params_t, inverse) == 76);
static_assert(offsetof(patch_params_t, mask_mode) == 84);

}  // namespace tessaran
