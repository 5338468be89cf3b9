#pragma once
// The base of the per-section parameter contexts, and the routines that define parameters the
// same way on every page.
//
// Two sets of contexts exist: the factory's (no owner; they only define parameters) and each
// instance's (they fetch their parameters, react to edits and write the State). A context asks
// whether a parameter exists before fetching it and keeps null otherwise, so a section works
// with any subset of its parameters.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "ofx/Sections.h"
#include "ofx/support/Support.h"

namespace tessaran::platform {
class User;
}

namespace tessaran::ofx {

class Interaction;

class EffectContext {
 public:
  EffectContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);
  EffectContext(const ContextArgs& args)
      : EffectContext(args.feature_mask, args.default_enable_mask, args.user, args.owner) {}
  virtual ~EffectContext();

  // Defines the section's page and parameters (factory, once per OFX context).
  virtual void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context);
  // Switches the section off ("Disable All Tools").
  virtual State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& param);
  // Reacts to an edit of any parameter.
  virtual State changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& param);
  // Refreshes profile lists after the profile fetcher ran.
  virtual State profiles_updated(State state, const OFX::InstanceChangedArgs& args, const std::string& param);
  // Reads the section's parameters at args.time into the State.
  virtual State update_state(State state, const OFX::RenderArguments& args);
  // Defaults, minimums and maximums for describe.
  virtual const State& default_state() const;

  // The owner as the effect instance; null for the factory's contexts.
  Interaction* interaction() const;

  OFX::ImageEffect* owner() const { return owner_; }
  std::uint32_t feature_mask() const { return feature_mask_; }
  std::uint32_t default_enable_mask() const { return default_enable_mask_; }
  const std::shared_ptr<platform::User>& user() const { return user_; }

  // Default of a section switch: its feature bit in the default-enable mask, or the default
  // State's own enabled flag.
  bool default_enabled(std::uint32_t section_bit, bool state_enabled) const {
    return (default_enable_mask_ & section_bit) != 0 || state_enabled;
  }

  // Fetches the parameter when the owner has one of that identifier; null otherwise (and
  // always in the factory's contexts).
  template <typename T>
  T* fetch_param(const std::string& name) const;

 protected:
  OFX::ImageEffect* owner_;
  std::uint32_t feature_mask_;
  std::uint32_t default_enable_mask_;
  std::shared_ptr<platform::User> user_;
};

// Each routine sets the properties in a fixed order and adds the parameter to `page` (when
// given). Labels, short and long labels are all `label`.
OFX::StrChoiceParamDescriptor* define_str_choice_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                       const std::string& label, const std::string& hint,
                                                       OFX::PageParamDescriptor* page);
OFX::ChoiceParamDescriptor* define_choice_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, const std::string& hint,
                                                OFX::PageParamDescriptor* page);
OFX::DoubleParamDescriptor* define_double_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, const std::string& hint,
                                                OFX::PageParamDescriptor* page, double default_value, double min,
                                                double max, double increment, bool evaluate_on_change = true);
OFX::IntParamDescriptor* define_int_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                          const std::string& label, const std::string& hint,
                                          OFX::PageParamDescriptor* page, int default_value, int min, int max,
                                          bool evaluate_on_change = true);

// ---------------------------------------------------------------- implementation

namespace detail {
template <typename T>
struct ParamKind;
template <> struct ParamKind<OFX::DoubleParam> { static constexpr auto type = OFX::eDoubleParam; };
template <> struct ParamKind<OFX::IntParam> { static constexpr auto type = OFX::eIntParam; };
template <> struct ParamKind<OFX::BooleanParam> { static constexpr auto type = OFX::eBooleanParam; };
template <> struct ParamKind<OFX::ChoiceParam> { static constexpr auto type = OFX::eChoiceParam; };
template <> struct ParamKind<OFX::StrChoiceParam> { static constexpr auto type = OFX::eStrChoiceParam; };
template <> struct ParamKind<OFX::StringParam> { static constexpr auto type = OFX::eStringParam; };
template <> struct ParamKind<OFX::PushButtonParam> { static constexpr auto type = OFX::ePushButtonParam; };
template <> struct ParamKind<OFX::GroupParam> { static constexpr auto type = OFX::eGroupParam; };
template <> struct ParamKind<OFX::PageParam> { static constexpr auto type = OFX::ePageParam; };
}  // namespace detail

// The parameter `name` of `effect` as kind T; null when there is none or when it is of another
// kind (an old project, another edition), which is logged rather than failing the instance.
template <typename T>
T* fetch_checked(OFX::ImageEffect* effect, const std::string& name) {
  if (!effect || !effect->paramExists(name)) return nullptr;
  if (effect->getParamType(name) != detail::ParamKind<T>::type) {
    OFX::Log::error(true, "EffectContext: parameter %s is not of the expected kind", name.c_str());
    return nullptr;
  }
  if constexpr (std::is_same_v<T, OFX::DoubleParam>) return effect->fetchDoubleParam(name);
  else if constexpr (std::is_same_v<T, OFX::IntParam>) return effect->fetchIntParam(name);
  else if constexpr (std::is_same_v<T, OFX::BooleanParam>) return effect->fetchBooleanParam(name);
  else if constexpr (std::is_same_v<T, OFX::ChoiceParam>) return effect->fetchChoiceParam(name);
  else if constexpr (std::is_same_v<T, OFX::StrChoiceParam>) return effect->fetchStrChoiceParam(name);
  else if constexpr (std::is_same_v<T, OFX::StringParam>) return effect->fetchStringParam(name);
  else if constexpr (std::is_same_v<T, OFX::PushButtonParam>) return effect->fetchPushButtonParam(name);
  else if constexpr (std::is_same_v<T, OFX::GroupParam>) return effect->fetchGroupParam(name);
  else return effect->fetchPageParam(name);
}

template <typename T>
T* EffectContext::fetch_param(const std::string& name) const {
  return fetch_checked<T>(owner_, name);
}

}  // namespace tessaran::ofx
