#pragma once
// One colour table of a profile: an encoded square LUT image from a profile LUT file, checked,
// uploaded and converted on the GPU into a table of the requested layout (3D for the profile
// kernels).
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"
#include "gpu/CLutTransform.h"

namespace tessaran {

// The square layout holds L x L tiles of L^2 x L^2 texels: the image is L^3 texels wide and
// high. Tables of 2 to 16 tiles a side (4 to 256 steps) are what profiles use; anything else is
// refused before a texture is made.
inline constexpr std::uint64_t kMinProfileTiles = 2;
inline constexpr std::uint64_t kMaxProfileTiles = 16;

// 300 for an image of another shape; the decoder's error for bytes that are no image; throws
// what the GPU layer throws while the table is converted.
expected<std::shared_ptr<CLutTransform>> make_profile_table(void* command_queue, const std::vector<std::uint8_t>& image,
                                                            int target_type);

}  // namespace tessaran
