#pragma once
// The "Halation" page: a preset selector, nine halation values, the mask view and the
// section's switch, turned into `halation_options`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/PresetPage.h"

namespace tessaran::ofx {

class HalationContext : public EffectContext {
 public:
  // Without feature bit 0x400 the blue compensation is hidden and never read or set.
  HalationContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                  std::shared_ptr<platform::User> user, OFX::ImageEffect* owner, bool hide_blue_compensation);
  ~HalationContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  using Page = PresetPage<states::Halation, states::HalationProfileList>;
  void keep_limits_ordered(const OFX::InstanceChangedArgs& args, const std::string& name);

  bool hide_blue_compensation_;
  std::unique_ptr<Page> page_;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::BooleanParam* mask_mode_ = nullptr;
};

}  // namespace tessaran::ofx
