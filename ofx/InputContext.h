#pragma once
// The "Input" page: source colour space, camera exposure and white-balance compensation, the
// purple defringe, and the hidden ids of the chosen camera profile, turned into `input`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"
#include "framework/catalogue/ProfileResolution.h"

namespace tessaran::processor::video {
class StreamInputPlugin;
}

namespace tessaran::ofx {

class InputContext : public EffectContext {
 public:
  InputContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
               std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~InputContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State profiles_updated(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

  // The list entry named by "inputSource"; the list's default entry when there is none.
  states::StreamSpace current_space() const;

  // Rebuilds the camera vendor, model and profile selectors from the camera store and the
  // hidden ids of the chosen camera profile while the source is the camera; resets and
  // disables them otherwise. No page of the plug-in defines the selectors: a host or edition
  // that has them gets the cascade, the others keep it idle.
  void refresh_camera_choices();

 private:
  static void reset_selector(OFX::ChoiceParam* choice, bool enabled);

  std::shared_ptr<processor::video::StreamInputPlugin> spaces_;
  RowHandles handles_;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::DoubleParam* ca_amount_ = nullptr;
  OFX::DoubleParam* exposure_ = nullptr;
  OFX::StrChoiceParam* source_ = nullptr;
  OFX::ChoiceParam* vendor_ = nullptr;
  OFX::ChoiceParam* model_ = nullptr;
  OFX::ChoiceParam* format_ = nullptr;
  OFX::PushButtonParam* download_ = nullptr;
  OFX::StringParam* vendor_id_ = nullptr;
  OFX::StringParam* model_id_ = nullptr;
  OFX::StringParam* format_id_ = nullptr;
  // The camera profile as the store gave it last (frames ask again only after a change).
  platform::ResolutionMemo resolved_camera_;
};

}  // namespace tessaran::ofx
