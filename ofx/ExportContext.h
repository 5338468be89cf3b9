#pragma once
// The "LUT Generator" page: the size of the exported LUT, whether it leaves the input transform
// out, and the "Export LUT" button. The first two go into the State's export options; the
// button is the instance's business (it starts the LUT generator with the current State).
#include <memory>
#include <string>

#include "ofx/EffectContext.h"

namespace tessaran::ofx {

class ExportContext : public EffectContext {
 public:
  ExportContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  OFX::PushButtonParam* export_button_ = nullptr;
  OFX::ChoiceParam* size_ = nullptr;
  OFX::BooleanParam* disable_input_transform_ = nullptr;
};

}  // namespace tessaran::ofx
