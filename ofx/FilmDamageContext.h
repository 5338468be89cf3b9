#pragma once
// The "Film Damage" page: a preset selector, five parameters per damage kind of the patch
// repository (amount, scale, size balance, white-black, on/off), the global total amount,
// period, opacity and chromaticity, the amount jitter and the section's switch, turned into
// `film_damage`.
#include <map>
#include <memory>
#include <string>

#include "ofx/EffectContext.h"

namespace tessaran::ofx {

class FilmDamageContext : public EffectContext {
 public:
  static constexpr const char* kCustomValue = "custom";
  static constexpr const char* kCustomLabel = "Custom";

  FilmDamageContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                    std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  ~FilmDamageContext() override;

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

  // Identifier of a kind's parameter: "filmDamageGroup" + kind name + suffix ("_amount",
  // "_scale", "_negative_balance", "_size_balance", "_enabled").
  static std::string kind_param(const std::string& kind_name, const char* suffix);

 private:
  struct KindControls {
    OFX::IntParam* amount = nullptr;
    OFX::DoubleParam* scale = nullptr;
    OFX::DoubleParam* negative_balance = nullptr;
    OFX::DoubleParam* size_balance = nullptr;
    OFX::BooleanParam* enabled = nullptr;
  };

  void selector();
  void enable_custom_controls();
  std::string preset_value() const;

  OFX::DoubleParam* total_amount_ = nullptr;
  OFX::IntParam* period_ = nullptr;
  OFX::BooleanParam* amount_jitter_ = nullptr;
  OFX::BooleanParam* enabled_ = nullptr;
  OFX::DoubleParam* opacity_ = nullptr;
  OFX::DoubleParam* chromaticity_ = nullptr;
  OFX::StrChoiceParam* preset_ = nullptr;
  std::map<std::string, KindControls> kind_controls_;  // by kind name
  std::string unknown_reported_;                      // the last unknown preset id that was logged
};

}  // namespace tessaran::ofx
