/*
 * Builds a camera profile's GPU table from the record's single LUT image. make_clut_transform
 * checks the image, builds the table on the profile's command queue and logs any repaired values.
 * Only after all of that does it store the table in the profile.
 */
#include "framework/catalogue/camera/CameraProfile.h"

#include "framework/catalogue/ProfileTable.h"

namespace tessaran {

CameraProfile::CameraProfile(void* command_queue, const states::StreamSpace& space, int option, bool wait_completed)
    : Command(command_queue, wait_completed), space_(space), option_(option) {}

CameraProfile::~CameraProfile() = default;

Error make_clut_transform(CameraProfile& profile, const platform::CLutXmpData& record) {
  // The record's one image is checked as a one-element span; an error returns here, before the
  // table is touched.
  if (Error error = check_profile_images({&record.lut, 1}, record.path)) return error;
  std::uint64_t repaired = 0;
  expected<std::shared_ptr<CLutTransform>> table =
      make_profile_table(profile.get_command_queue(), record.lut, CLut::lut_3d, repaired);
  if (!table) return table.error();
  log_repaired_table_values(record.path, repaired);
  // Assigned only after a successful build, so a failure leaves any earlier table in place.
  profile.clut_ = std::move(*table);
  return ok();
}

}  // namespace tessaran
