#pragma once
// The "Overscan" page: the gate format and its edge style, the perforations, how the picture
// sits in the gate, the scanner exposure of the area around it and the section's switch,
// turned into the `overscan` record.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class OverscanContext : public EffectContext {
 public:
  OverscanContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                  std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  // The gate formats of the repository, in catalogue order; the default format is the
  // choice's default and its value when it has none.
  void fill_gate_choice();
  // The styles of the format `id`. `keep_value`: a value that names one of them stays (a
  // reopened project); otherwise the choice moves to the first style.
  void fill_gate_shape_choice(const std::string& id, bool keep_value);

  RowHandles handles_;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::StrChoiceParam* gate_ = nullptr;
  OFX::StrChoiceParam* shape_ = nullptr;
};

}  // namespace tessaran::ofx
