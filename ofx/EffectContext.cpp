/*
 * Base class for the per-section parameter contexts, plus helpers that define parameters the same
 * way on every page. Each virtual handler here hands the State to pass_through_state, so a section
 * only overrides the events it reacts to. The owner pointer decides the role: the factory builds
 * contexts with a null owner, and those only describe parameters; an instance's contexts have an
 * owner and can reach it as an Interaction.
 */
#include "ofx/EffectContext.h"

#include "framework/catalogue/User.h"

#include "ofx/Interaction.h"

namespace tessaran::ofx {

EffectContext::EffectContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                             std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : owner_(owner), feature_mask_(feature_mask), default_enable_mask_(default_enable_mask), user_(std::move(user)) {}

EffectContext::~EffectContext() = default;

void EffectContext::describe(OFX::ImageEffectDescriptor&, OFX::ContextEnum) {}

State EffectContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Here and in the next three handlers the base ignores the arguments and returns what
  // pass_through_state makes of the incoming State.
  return pass_through_state(std::move(state));
}
State EffectContext::changed_param(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  return pass_through_state(std::move(state));
}
State EffectContext::profiles_updated(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  return pass_through_state(std::move(state));
}
State EffectContext::update_state(State state, const OFX::RenderArguments&) {
  return pass_through_state(std::move(state));
}

// Returns the program-wide default State; a section that needs other defaults, minimums or
// maximums overrides this.
const State& EffectContext::default_state() const { return tessaran::default_state(); }

Interaction* EffectContext::interaction() const {
  // A dynamic_cast of a null pointer yields null, so factory contexts get null here, as does an
  // owner that is not an Interaction.
  return dynamic_cast<Interaction*>(owner_);
}

namespace {
// Sets the label, short label and long label to the same text, so every host shows the same name
// whatever room it has.
void set_labels(OFX::ParamDescriptor& param, const std::string& label) { param.setLabels(label, label, label); }
}  // namespace

OFX::StrChoiceParamDescriptor* define_str_choice_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                       const std::string& label, const std::string& hint,
                                                       OFX::PageParamDescriptor* page) {
  auto* param = desc.defineStrChoiceParam(name);
  // String choices never animate and take their identifier as script name, while integer choices
  // animate and start at option 0.
  param->setAnimates(false);
  param->setEvaluateOnChange(true);
  set_labels(*param, label);
  param->setHint(hint);
  param->setScriptName(name);
  if (page) page->addChild(*param);
  return param;
}

OFX::ChoiceParamDescriptor* define_choice_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, const std::string& hint,
                                                OFX::PageParamDescriptor* page) {
  auto* param = desc.defineChoiceParam(name);
  param->setAnimates(true);
  param->setEvaluateOnChange(true);
  set_labels(*param, label);
  param->setHint(hint);
  param->setDefault(0);
  if (page) page->addChild(*param);
  return param;
}

OFX::DoubleParamDescriptor* define_double_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, const std::string& hint,
                                                OFX::PageParamDescriptor* page, double default_value, double min,
                                                double max, double increment, bool evaluate_on_change) {
  auto* param = desc.defineDoubleParam(name);
  set_labels(*param, label);
  param->setHint(hint);
  param->setDefault(default_value);
  // The range and the display range are set to the same bounds, so the slider spans exactly the
  // values the host accepts.
  param->setRange(min, max);
  param->setIncrement(increment);
  param->setDisplayRange(min, max);
  // Marks the value as a plain scale, so the host applies no coordinate or angle conversion to it.
  param->setDoubleType(OFX::eDoubleTypeScale);
  param->setEvaluateOnChange(evaluate_on_change);
  if (page) page->addChild(*param);
  return param;
}

OFX::IntParamDescriptor* define_int_param(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                          const std::string& label, const std::string& hint,
                                          OFX::PageParamDescriptor* page, int default_value, int min, int max,
                                          bool evaluate_on_change) {
  auto* param = desc.defineIntParam(name);
  set_labels(*param, label);
  param->setHint(hint);
  param->setDefault(default_value);
  param->setRange(min, max);
  param->setDisplayRange(min, max);
  // Unlike the double version, integers get no increment, so the host's default step applies.
  param->setEvaluateOnChange(evaluate_on_change);
  if (page) page->addChild(*param);
  return param;
}

}  // namespace tessaran::ofx
