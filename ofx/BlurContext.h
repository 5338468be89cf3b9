#pragma once
// The "Blur" page: one blur radius per colour channel, ganged by default so that a user's edit
// of one radius moves the other two with it. The settings go into the State's blur record.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class BlurContext : public EffectContext {
 public:
  BlurContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask, std::shared_ptr<platform::User> user,
              OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  RowHandles handles_;
};

}  // namespace tessaran::ofx
