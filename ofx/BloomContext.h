#pragma once
// The "Bloom" page: a preset selector, eight bloom values, the mask view and the section's
// switch, turned into `bloom_options`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/PresetPage.h"

namespace tessaran::ofx {

class BloomContext : public EffectContext {
 public:
  BloomContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask, std::shared_ptr<platform::User> user,
               OFX::ImageEffect* owner);
  ~BloomContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  using Page = PresetPage<states::Bloom, states::BloomProfileList>;
  std::unique_ptr<Page> page_;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::BooleanParam* mask_mode_ = nullptr;
};

}  // namespace tessaran::ofx
