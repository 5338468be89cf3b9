#pragma once
// The "Color Checker Generator" page: which reference chart to draw and the generator's switch,
// both kept in the State's colour-checker record (the chart as its index in the full list). The
// choice lists only the charts carried whole. The charts are framework/assets/ColorCharts; the
// stage that draws them is framework/ColorChecker.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"

namespace tessaran::ofx {

class ColorCheckerContext : public EffectContext {
 public:
  ColorCheckerContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                      std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  OFX::ChoiceParam* selector_ = nullptr;  // "cc_Selector"
  OFX::BooleanParam* enabled_ = nullptr;  // "cc_Enabled"
};

}  // namespace tessaran::ofx
