#pragma once
// The "Monitor" page: the false-colour exposure display and the clipping indication, two
// switches that a user edit keeps exclusive of each other.
#include <array>
#include <memory>
#include <string>

#include "ofx/EffectContext.h"

namespace tessaran::ofx {

class MonitorColorsContext : public EffectContext {
 public:
  MonitorColorsContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                       std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  // "falseColorEnabled", "clippingColorsEnabled"; null where the instance lacks one.
  std::array<OFX::BooleanParam*, 2> switches_{};
};

}  // namespace tessaran::ofx
