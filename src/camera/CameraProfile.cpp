/*
 * Builds the camera profile command on a command queue and fills its colour table from a profile
 * LUT record, converting the record's image into a 3D table.
 */
#include "src/camera/CameraProfile.h"

#include "src/platform/ProfileTable.h"

namespace tessaran {

CameraProfile::CameraProfile(void* command_queue, const states::StreamSpace& space, int option, bool wait_completed)
    : Command(command_queue, wait_completed), space_(space), option_(option) {}

CameraProfile::~CameraProfile() = default;

Error make_clut_transform(CameraProfile& profile, const platform::CLutXmpData& record) {
  expected<std::shared_ptr<CLutTransform>> table =
      make_profile_table(profile.get_command_queue(), record.lut, CLut::lut_3d);
  // On failure the error is returned and clut_ keeps its previous table.
  if (!table) return table.error();
  profile.clut_ = std::move(*table);
  return ok();
}

}  // namespace tessaran
