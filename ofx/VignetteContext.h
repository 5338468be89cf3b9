#pragma once
// The "Vignette" page: exposure, size, feather, ratio and centre of the vignette, its mask view
// and the section's switch, turned into `vignette_options`. It has no presets.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

// The centre as the State takes it: over a horizontal film gate (overscan on, orientation
// "Horizontal") the picture lies turned a quarter, and so does the centre: (x, y) -> (y, -x).
std::pair<float, float> vignette_centre(const State& state, double x, double y);

class VignetteContext : public EffectContext {
 public:
  VignetteContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask, std::shared_ptr<platform::User> user,
                  OFX::ImageEffect* owner);
  ~VignetteContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  RowHandles handles_;
  OFX::BooleanParam* enabled_ = nullptr;
  OfxParamHandle position_ = nullptr;  // a two-dimensional double; the support library has no class for it
};

}  // namespace tessaran::ofx
