#include "ofx/ColorCheckerContext.h"

#include <vector>

#include "framework/assets/ColorCharts.h"
#include "framework/states/ChoiceLists.h"

namespace tessaran::ofx {

namespace {

constexpr const char* kColorCheckerSelector = "cc_Selector";
constexpr const char* kColorCheckerEnabled = "cc_Enabled";

// The page offers only the charts carried whole (a partial chart would draw invented patches),
// so an option's position is not always the chart's index in the State: option i is chart
// offered()[i].
const std::vector<std::size_t>& offered() {
  static const std::vector<std::size_t>* charts = new std::vector<std::size_t>(complete_charts());
  return *charts;
}

}  // namespace

ColorCheckerContext::ColorCheckerContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                         std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      selector_(fetch_param<OFX::ChoiceParam>(kColorCheckerSelector)),
      enabled_(fetch_param<OFX::BooleanParam>(kColorCheckerEnabled)) {}

void ColorCheckerContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("cc_Group");
  page->setHint("Color Checker Group");
  page->setLabels("Color Checker Generator", "Color Checker Generator", "Color Checker Generator");

  auto* selector = define_choice_param(desc, kColorCheckerSelector, "CC Type", "CC Type", page);
  selector->setAnimates(false);
  for (std::size_t chart : offered()) {
    const std::string& name = states::color_checker_names[chart];
    selector->appendOption(name, name);
  }

  auto* enabled = desc.defineBooleanParam(kColorCheckerEnabled);
  enabled->setDefault(default_state().color_checker.enabled);
  enabled->setLabels("Enabled", "Enabled", "Enabled");
  enabled->setEvaluateOnChange(true);
  enabled->setAnimates(false);
  page->addChild(*enabled);
}

State ColorCheckerContext::changed_param(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  return state;
}

State ColorCheckerContext::update_state(State state, const OFX::RenderArguments& args) {
  // Without the choice the first chart is meant, not whatever the State held before; so is an
  // option beyond the list (a project saved when the page offered more charts).
  const int option = selector_ ? selector_->getValueAtTime(args.time) : 0;
  const auto& charts = offered();
  state.color_checker.target =
      option >= 0 && static_cast<std::size_t>(option) < charts.size() ? static_cast<std::int32_t>(charts[option]) : 0;
  if (enabled_) state.color_checker.enabled = enabled_->getValue();
  return state;
}

}  // namespace tessaran::ofx
