#pragma once
// One colour table of a profile: an encoded square LUT image from a profile LUT file, checked,
// uploaded and converted on the GPU into a table of the requested layout (3D for the profile
// kernels).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/Error.h"
#include "gpu/CLutTransform.h"

namespace tessaran {

// The square layout holds L x L tiles of L^2 x L^2 texels: the image is L^3 texels wide and
// high. Tables of 2 to 16 tiles a side (4 to 256 steps) are what profiles use; anything else is
// refused before a texture is made.
inline constexpr std::uint64_t kMinProfileTiles = 2;
inline constexpr std::uint64_t kMaxProfileTiles = 16;

// What the tables of one LUT file may take. Each image of L^3 x L^3 texels becomes a table of
// (L^2)^3 float RGBA entries that stays on the device while the profile is cached, and passes
// through about three times that (decoded pixels, the uploaded image, the conversion's identity
// table) while it is made. 64 MiB admits the three tables of a film profile up to 100 steps
// (L = 10) and a camera table up to 144 steps (L = 12); three 256-step tables (4096 x 4096
// images, which a few hundred kilobytes of smooth PNG can declare) would take 768 MiB.
inline constexpr std::uint64_t kMaxProfileTableBytes = std::uint64_t{64} << 20;

// Checks, from their headers alone and before anything is decoded, that the images are square
// tables of an allowed size and that their tables together stay within kMaxProfileTableBytes.
// 300 naming the LUT file `path` and the reason otherwise; images that declare no size are left
// to the decoder.
Error check_profile_images(std::span<const std::vector<std::uint8_t>> images, const std::string& path);

// The largest magnitude a profile table value keeps. A table maps colours of the 0..1 encoding
// to colours of that encoding; measured tables stray a little past it, never by orders of
// magnitude, so a value far outside is damage (a broken download, a hand-made table). The bound
// is what every stage reading the tables takes without overflow: the film profile stage puts the
// table's colour through its compression curve, a cubic (about -0.44 c^3), which at +-32 stays
// within +-15500, inside the half floats of the working textures. Beyond about +-52 it leaves
// them: the largest half float, the bound of the frames' rule, gives -1.2e14 there, an infinity
// in a half-float texture and NaN in the next stage that mixes it. The camera profile stage
// hands its values on as a frame, which the chain carries finitely up to +-65504.
inline constexpr float kProfileTableLimit = 32.0f;

// 300 for an image of another shape; the decoder's error for bytes that are no image; throws
// what the GPU layer throws while the table is converted. Float images can hold NaN, infinities
// or values far outside the encoding: table values get the rule of common/FiniteValue.h with
// kProfileTableLimit as the bound (non-finite values become 0, finite ones are clamped to
// +-kProfileTableLimit); `repaired` is increased by the number of values that changed.
expected<std::shared_ptr<CLutTransform>> make_profile_table(void* command_queue, const std::vector<std::uint8_t>& image,
                                                            int target_type, std::uint64_t& repaired);

// One log line for a LUT file whose tables needed that rule; nothing when none did. Said once
// per version of the file (its size and modification time): the profile caches build a file's
// tables once per queue, and a host that renders both on its own queue and in host memory
// (ours) would hear of the same damage twice.
void log_repaired_table_values(const std::string& path, std::uint64_t repaired);

}  // namespace tessaran
