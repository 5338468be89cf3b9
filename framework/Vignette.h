#pragma once
// Vignette: darkens (or brightens) the frame towards its edges along an elliptical fall-off
// around a movable centre, as a lens does.
#include <memory>
#include <string>

#include "common/Math.h"
#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

// The kernel's settings as the stage derives them from the vignette record.
struct VignetteArguments {
  math::float2 center_point{0.5f, 0.5f};
  float start_point = 0.0f;
  float end_point = 0.0f;
  float exposure = 0.0f;  // stops at full effect
  float ratio = 0.0f;     // -1 .. 1
  float opacity = 1.0f;
};
VignetteArguments vignette_arguments(const states::Vignette& vignette);

// One pass over 16-texel strips of the rows.
class VignetteKernel : public StripKernel, public OverscanMask {
 public:
  VignetteKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                 std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                 const std::string& library_path = "");

  void update(const State& state) { state_ = state; }
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  State state_;
};

}  // namespace tessaran
