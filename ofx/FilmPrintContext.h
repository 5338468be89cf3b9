#pragma once
// The "Print" page (print film or paper from the print-film list and the user's print store,
// Target White, the print corrections and the stage's switch) and the "Color Head" page
// (yellow, magenta and cyan filters with ganging, split toning, exposure preservation, impact
// and the colour head's switch), turned into `print_options`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"
#include "framework/catalogue/film/PrintProfileList.h"

namespace tessaran::ofx {

class FilmPrintContext : public EffectContext {
 public:
  FilmPrintContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                   std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~FilmPrintContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State profiles_updated(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  // Rebuilds the print choice from the print-film list and the user's print store.
  void update_print_choices();
  OFX::DoubleParam* double_param(const char* id) const;

  RowHandles handles_;
  OFX::StrChoiceParam* prints_ = nullptr;
  OFX::DoubleParam* print_index_ = nullptr;
  OFX::PushButtonParam* download_ = nullptr;
  OFX::BooleanParam* print_enabled_ = nullptr;
  OFX::BooleanParam* emulation_ = nullptr;
  OFX::BooleanParam* head_enabled_ = nullptr;
  OFX::BooleanParam* gang_ = nullptr;
  platform::PrintProfileItems print_entries_;
};

}  // namespace tessaran::ofx
