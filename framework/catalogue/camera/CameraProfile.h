#pragma once
// The GPU form of a camera profile: its one colour table as a 3D LUT texture, bound to one
// command queue. Made and filled by the camera profile cache, then only read by the kernels of
// the frames that use it.
#include <memory>

#include "common/Error.h"
#include "framework/states/StreamSpace.h"
#include "gpu/CLutTransform.h"
#include "gpu/Command.h"
#include "framework/catalogue/camera/CLutXmp.h"

namespace tessaran {

class CameraProfile : public Command {
 public:
  CameraProfile(void* command_queue, const states::StreamSpace& space, int option, bool wait_completed);
  ~CameraProfile() override;

  // Empty until make_clut_transform succeeds.
  const std::shared_ptr<CLutTransform>& get_clut() const { return clut_; }
  const states::StreamSpace& space() const { return space_; }
  int option() const { return option_; }

 private:
  friend Error make_clut_transform(CameraProfile& profile, const platform::CLutXmpData& record);

  states::StreamSpace space_;
  int option_;
  std::shared_ptr<CLutTransform> clut_;
};

// Builds the profile's 3D table from the record's LUT image. The image's error (300 for a table
// of the wrong shape) leaves the table as it was; GPU failures are thrown.
Error make_clut_transform(CameraProfile& profile, const platform::CLutXmpData& record);

}  // namespace tessaran
