#pragma once
// The "Output" page: the total impact of the film look, mixed over the untouched source by
// the output blend.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class OutputContext : public EffectContext {
 public:
  OutputContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  RowHandles handles_;
};

}  // namespace tessaran::ofx
