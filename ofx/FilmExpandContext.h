#pragma once
// The "Expand" page: black and white points, the colour mode of the stretch and the section's
// switch, turned into `expand`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class FilmExpandContext : public EffectContext {
 public:
  FilmExpandContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                    std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  RowHandles handles_;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::ChoiceParam* mode_ = nullptr;
};

}  // namespace tessaran::ofx
