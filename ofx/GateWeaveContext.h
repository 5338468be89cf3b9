#pragma once
// The "Gate Weave" page: a preset choice, auto zoom, the period and the strengths of the
// horizontal, vertical and rotational movement, the total impact and the section's switch,
// turned into `gate_weave`. The movement itself is stepped per refresh by the instance's
// animation.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/PresetPage.h"

namespace tessaran::ofx {

class GateWeaveContext : public EffectContext {
 public:
  GateWeaveContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                   std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~GateWeaveContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  using Page = PresetPage<states::GateWeave, states::GateWeaveProfileList>;
  std::unique_ptr<Page> page_;
  OFX::BooleanParam* enabled_ = nullptr;
};

}  // namespace tessaran::ofx
