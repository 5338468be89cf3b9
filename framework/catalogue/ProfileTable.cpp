/*
 * Checks and builds a profile's colour tables. check_profile_images reads only declared image
 * sizes, refusing shapes outside the square layout or tile range and summing the resulting table
 * bytes against the cap. make_profile_table decodes one image, checks the decoded shape, repairs
 * float values and converts it into a CLutTransform on the given queue. log_repaired_table_values
 * reports such repairs once per file version, under a lock on a process-wide map.
 */
#include "framework/catalogue/ProfileTable.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "common/FiniteValue.h"
#include "common/Log.h"
#include "framework/catalogue/LutFile.h"
#include "gpu/ImageDecode.h"

namespace tessaran {

namespace {

// The table's level L when the image has the square layout with L in the allowed range, else 0.
std::uint64_t table_level(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t tiles = square_lut_level(width);
  // The cube test confirms the level square_lut_level proposes: 4096 x 4096 passes only with L =
  // 16, since 16^3 = 4096, and 4096 x 2048 fails as not square.
  if (width != height || tiles * tiles * tiles != width || tiles < kMinProfileTiles || tiles > kMaxProfileTiles) {
    return 0;
  }
  return tiles;
}

std::string shape_text(std::uint64_t width, std::uint64_t height) {
  return "LUT image of " + std::to_string(width) + " x " + std::to_string(height) +
         " texels is no square table of L^3 x L^3 texels with L from " + std::to_string(kMinProfileTiles) + " to " +
         std::to_string(kMaxProfileTiles);
}

// Bytes of the float RGBA 3D table that an image of level L becomes.
std::uint64_t table_bytes(std::uint64_t tiles) {
  // L = 10 gives 100 steps a side and 100^3 entries of 16 bytes, 16,000,000 bytes; L = 16 gives
  // 256 MiB, far from 64-bit overflow.
  const std::uint64_t steps = tiles * tiles;
  return steps * steps * steps * 4 * sizeof(float);
}

// Applies the table rule to float RGBA pixels in place; the number of values it changed.
std::uint64_t make_finite(std::vector<std::uint8_t>& pixels) {
  std::uint64_t changed = 0;
  // Only whole 4-byte values are visited, and memcpy avoids misaligned float reads. Bit patterns
  // are compared, so a value counts exactly when its stored bytes change.
  for (std::size_t at = 0; at + sizeof(float) <= pixels.size(); at += sizeof(float)) {
    float v;
    std::memcpy(&v, pixels.data() + at, sizeof v);
    const float finite = finite_value(v, kProfileTableLimit);
    if (std::memcmp(&finite, &v, sizeof v) != 0) {
      std::memcpy(pixels.data() + at, &finite, sizeof finite);
      ++changed;
    }
  }
  return changed;
}

}  // namespace

Error check_profile_images(std::span<const std::vector<std::uint8_t>> images, const std::string& path) {
  const auto refused = [&](const std::string& reason) {
    return Error(error_code::kUnsupported, make_error_message("LUT file %s refused: %s", path.c_str(), reason.c_str()));
  };
  std::uint64_t total = 0;
  for (const auto& image : images) {
    const ImageExtent extent = declared_image_extent(image);
    if (extent.width == 0 || extent.height == 0) continue;
    const std::uint64_t tiles = table_level(extent.width, extent.height);
    // The first misshapen image stops the check; later images are not looked at.
    if (tiles == 0) return refused(shape_text(extent.width, extent.height));
    total += table_bytes(tiles);
  }
  if (total > kMaxProfileTableBytes) {
    // The size is rounded up to whole MiB: three L = 11 tables of 28,344,976 bytes total
    // 85,034,928 bytes, reported as 82 MiB against 64.
    return refused("its LUT images need " + std::to_string((total + (1 << 20) - 1) >> 20) +
                   " MiB of colour tables, more than the " + std::to_string(kMaxProfileTableBytes >> 20) +
                   " MiB one LUT file may take");
  }
  return ok();
}

expected<std::shared_ptr<CLutTransform>> make_profile_table(void* command_queue, const std::vector<std::uint8_t>& image,
                                                            int target_type, std::uint64_t& repaired) {
  auto input = std::make_shared<CLutSquareInput>(command_queue);
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0, height = 0, channels = 0;
  if (Error error = input->decode_image(image, pixels, width, height, channels)) return unexpected(error);
  // The decoded size is checked here as well, independent of any header check.
  if (table_level(width, height) == 0) {
    return unexpected(Error(error_code::kUnsupported, make_error_message("%s", shape_text(width, height).c_str())));
  }
  // Only float RGBA pixels are repaired; other pixel formats are uploaded as decoded.
  if (input->get_pixel_format() == TextureDesc::rgba32float) repaired += make_finite(pixels);
  if (Error error = input->load_from_data(pixels.data(), width, height, 1)) return unexpected(error);
  auto table = std::make_shared<CLutTransform>(command_queue, input, target_type, 0, std::string());
  // A transform without a texture is reported as a failure instead of being handed back as a
  // table.
  if (!table->get_texture()) {
    return unexpected(Error(error_code::kFailed, make_error_message("LUT image could not be converted")));
  }
  return table;
}

void log_repaired_table_values(const std::string& path, std::uint64_t repaired) {
  if (repaired == 0) return;
  static std::mutex mutex;
  // Never destroyed: hosts may unload the module late in their exit, after other threads ran.
  static auto& told = *new std::map<std::string, std::optional<platform::LutFileStamp>>;
  const std::optional<platform::LutFileStamp> stamp = platform::lut_file_stamp(path);
  {
    std::lock_guard lock(mutex);
    // A path's first report is always logged; later ones only when the stamp differs, which is
    // then recorded. An absent stamp counts as a version too, so two repairs of an unreadable path
    // log once. The log call runs after the lock is released.
    const auto [entry, added] = told.try_emplace(path, stamp);
    if (!added && entry->second == stamp) return;
    entry->second = stamp;
  }
  log_error(true,
            " **** LUT file %s: %llu table values were NaN, infinite or beyond +-%g (set to 0 or clamped)",
            path.c_str(), static_cast<unsigned long long>(repaired), static_cast<double>(kProfileTableLimit));
}

}  // namespace tessaran
