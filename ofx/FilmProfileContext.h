#pragma once
// The "Film" page (the film profile chosen from the user's film profile store, a download
// button shown while that store is empty, push/pull and the section's switch) and the "Film
// Developer" page, turned into the `film` record and the `developer` record of `input`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"
#include "framework/catalogue/ProfileResolution.h"

namespace tessaran::ofx {

class FilmProfileContext : public EffectContext {
 public:
  static constexpr const char* kDefaultProfileId = "kodak-vision3-250d";
  // The one option of an empty store.
  static constexpr const char* kUpdateProfilesValue = "update_profiles";
  static constexpr const char* kUpdateProfilesLabel = "Update Profiles";

  FilmProfileContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                     std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~FilmProfileContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State profiles_updated(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  // Refills the profile choice from the film store and keeps its value on a stored profile.
  void update_profile_choices(double time);

  RowHandles handles_;
  OFX::PushButtonParam* download_ = nullptr;
  OFX::StrChoiceParam* profiles_ = nullptr;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::BooleanParam* developer_enabled_ = nullptr;
  std::string default_profile_id_;
  // The chosen film as the store gave it last: frames do not ask the store again while neither
  // the choice nor the store changed.
  platform::ResolutionMemo resolved_;
};

}  // namespace tessaran::ofx
