/*
 * Turns one encoded square LUT image into a GPU colour table in four steps: decode, check the
 * shape, upload, convert.
 */
#include "src/platform/ProfileTable.h"

namespace tessaran {

expected<std::shared_ptr<CLutTransform>> make_profile_table(void* command_queue, const std::vector<std::uint8_t>& image,
                                                            int target_type) {
  auto input = std::make_shared<CLutSquareInput>(command_queue);
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0, height = 0, channels = 0;
  if (Error error = input->decode_image(image, pixels, width, height, channels)) return unexpected(error);
  // The image must be square with a side of tiles cubed. If square_lut_level(64) gives 4, then
  // 4*4*4 == 64 and 4 lies in 2..16, so the image passes; a side that is no cube, or a tile count
  // outside that range, is refused before any texture is made.
  const std::uint64_t tiles = square_lut_level(width);
  if (width != height || tiles * tiles * tiles != width || tiles < kMinProfileTiles || tiles > kMaxProfileTiles) {
    return unexpected(Error(error_code::kUnsupported,
                            make_error_message("LUT image of %zu x %zu texels is no square table of L^3 x L^3 texels "
                                               "with L from %llu to %llu",
                                               width, height, static_cast<unsigned long long>(kMinProfileTiles),
                                               static_cast<unsigned long long>(kMaxProfileTiles))));
  }
  if (Error error = input->load_from_data(pixels.data(), width, height, 1)) return unexpected(error);
  auto table = std::make_shared<CLutTransform>(command_queue, input, target_type, 0, std::string());
  // A table without a texture means the conversion produced nothing; kFailed is returned instead
  // of that empty table.
  if (!table->get_texture()) {
    return unexpected(Error(error_code::kFailed, make_error_message("LUT image could not be converted")));
  }
  return table;
}

}  // namespace tessaran
