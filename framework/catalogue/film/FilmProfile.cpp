/*
 * Turns a film profile record into GPU colour tables. It checks that the record has at least three
 * LUT images and validates up to four of them together. It then builds one table per image on the
 * profile's command queue into the matching slot. The values repaired across all tables are
 * counted and logged once at the end.
 */
#include "framework/catalogue/film/FilmProfile.h"

#include <algorithm>

#include "framework/catalogue/ProfileTable.h"

namespace tessaran {

FilmProfile::FilmProfile(void* command_queue, int target_type, const states::StreamSpace& space, int option,
                         bool wait_completed)
    : Command(command_queue, wait_completed), space_(space), option_(option), target_type_(target_type) {}

FilmProfile::~FilmProfile() = default;

Error FilmProfile::make_clut_transforms(const platform::MLutXmpData& record) {
  // The profile kernel mixes three tables; a profile with fewer would be passed through
  // silently on every frame.
  if (record.luts.size() < kRequiredTables) {
    return Error(error_code::kReadOnly, make_error_message("film profile %s has %zu LUT images, %zu needed",
                                                           record.path.c_str(), record.luts.size(), kRequiredTables));
  }
  // At most kSlots images are used: a record of five images fills slots 0 to 3 and the fifth is
  // never read.
  const std::span<const std::vector<std::uint8_t>> used(record.luts.data(), std::min(record.luts.size(), kSlots));
  if (Error error = check_profile_images(used, record.path)) return error;
  std::uint64_t repaired = 0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    // The same `repaired` counter is passed to every table build, so it adds up over all slots.
    expected<std::shared_ptr<CLutTransform>> table = make_profile_table(get_command_queue(), used[i], target_type_, repaired);
    if (!table) return table.error();
    cluts_[i] = std::move(*table);
  }
  log_repaired_table_values(record.path, repaired);
  return ok();
}

}  // namespace tessaran
