#pragma once
// The "Film Grain" page: a preset selector, the grain values, film type and generator mode,
// two hidden cluster settings and the section's switch, turned into `grain_options`.
#include <memory>
#include <string>
#include <vector>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class GrainContext : public EffectContext {
 public:
  static constexpr const char* kCustomValue = "custom";
  static constexpr const char* kCustomLabel = "Custom";

  GrainContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
               std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~GrainContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  void update_selectors();
  void enable_custom_controls();
  std::string selector_value() const;

  RowHandles handles_;
  OFX::StrChoiceParam* selector_ = nullptr;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::DoubleParam* amount_ = nullptr;
  std::vector<OFX::ValueParam*> preset_controls_;
  std::string unknown_reported_;  // the last unknown selector value that was logged
};

}  // namespace tessaran::ofx
