#include "ofx/MonitorColorsContext.h"

namespace tessaran::ofx {

namespace {

using states::Output;

struct Switch {
  const char* id;
  const char* label;
  const char* short_label;
  const char* long_label;
  bool& (*flag)(Output&);
};

// Page order; each switch is exclusive of the other one. Neither is animated, and both start
// off whatever the default State says.
constexpr Switch kSwitches[] = {
    {"falseColorEnabled", "False Color IRE, 16 zones", "Check False Colors", "Check False Colors",
     [](Output& o) -> bool& { return o.false_colors.enabled; }},
    {"clippingColorsEnabled", "Clipping Indication", "Clipping Indication", "Clipping Indication",
     [](Output& o) -> bool& { return o.clipping_colors.enabled; }},
};
static_assert(std::size(kSwitches) == 2);

}  // namespace

MonitorColorsContext::MonitorColorsContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                           std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i] = fetch_param<OFX::BooleanParam>(kSwitches[i].id);
}

void MonitorColorsContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("falseColorGroup");
  page->setHint("Monitor Group");
  page->setLabels("Monitor", "Monitor", "Monitor");
  for (const auto& s : kSwitches) {
    auto* p = desc.defineBooleanParam(s.id);
    p->setDefault(false);
    p->setLabels(s.label, s.short_label, s.long_label);
    p->setEvaluateOnChange(true);
    p->setAnimates(false);
    page->addChild(*p);
  }
}

State MonitorColorsContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Clipping first, then false colours.
  for (std::size_t i = switches_.size(); i-- > 0;) {
    if (switches_[i]) switches_[i]->setValue(false);
    kSwitches[i].flag(state.output) = false;
  }
  return state;
}

State MonitorColorsContext::changed_param(State state, const OFX::InstanceChangedArgs& args,
                                          const std::string& name) {
  // Only a user's edit is answered: the write below comes back as a nested plug-in edit on
  // hosts that report the plug-in's own writes, and must end there.
  if (args.reason != OFX::eChangeUserEdit) return state;
  for (std::size_t i = 0; i < switches_.size(); ++i) {
    OFX::BooleanParam* other = switches_[1 - i];
    // Switching either one on or off turns the other one off.
    if (name == kSwitches[i].id && switches_[i] && other && other->getValue()) other->setValue(false);
  }
  return state;
}

State MonitorColorsContext::update_state(State state, const OFX::RenderArguments&) {
  for (std::size_t i = 0; i < switches_.size(); ++i) {
    if (switches_[i]) kSwitches[i].flag(state.output) = switches_[i]->getValue();
  }
  return state;
}

}  // namespace tessaran::ofx
