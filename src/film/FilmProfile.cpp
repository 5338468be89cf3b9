/*
 * Builds the film profile command and loads its colour tables, one for each LUT image of a profile
 * record, each converted to the target type given at construction.
 */
#include "src/film/FilmProfile.h"

#include "src/platform/ProfileTable.h"

namespace tessaran {

FilmProfile::FilmProfile(void* command_queue, int target_type, const states::StreamSpace& space, int option,
                         bool wait_completed)
    : Command(command_queue, wait_completed), space_(space), option_(option), target_type_(target_type) {}

FilmProfile::~FilmProfile() = default;

Error FilmProfile::make_clut_transforms(const platform::MLutXmpData& record) {
  // The profile kernel mixes three tables; a profile with fewer would be passed through
  // silently on every frame.
  if (record.luts.size() < kRequiredTables) {
    // A record with too few images gets kReadOnly, and none of the tables is touched.
    return Error(error_code::kReadOnly, make_error_message("film profile %s has %zu LUT images, %zu needed",
                                                           record.path.c_str(), record.luts.size(), kRequiredTables));
  }
  // Images beyond kSlots are ignored. If table i fails, the loop returns at once: the tables
  // before i have already been replaced and the later ones keep their old values.
  for (std::size_t i = 0; i < record.luts.size() && i < kSlots; ++i) {
    expected<std::shared_ptr<CLutTransform>> table =
        make_profile_table(get_command_queue(), record.luts[i], target_type_);
    if (!table) return table.error();
    cluts_[i] = std::move(*table);
  }
  return ok();
}

}  // namespace tessaran
