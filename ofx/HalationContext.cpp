/*
 * Binds the Halation page to `halation_options` and leaves the rows, the selector and the preset
 * handling to a PresetPage built from the row table. The constructor may drop Blue Comp., then
 * fetches the switch and Mask Mode handles, fills the selector and sets which controls are
 * editable. changed_param keeps the two exposure limits ordered and ties Mask Mode to the switch
 * for any kind of change. Then, on user edits only, it updates the editable controls and applies a
 * newly chosen preset in kPresetOrder. update_state lets the page build the record and turns off
 * any flag whose parameter is absent.
 */
#include "ofx/HalationContext.h"

namespace tessaran::ofx {

namespace {

using states::Halation;

constexpr const char* kHalationSelector = "halationProfileSelector";
constexpr const char* kLow = "halationExposureThresholdLow";
constexpr const char* kHigh = "halationExposureThresholdHigh";
constexpr const char* kDefringe = "halationDefringe";
constexpr const char* kMaskMode = "halationMaskMode";
constexpr const char* kHalationEnabled = "halationEnabled";

// The page in definition order (the selector comes first and is not a row). "Amplify" stays
// live under a preset.
constexpr ParamRow<Halation> kHalationRows[] = {
    {.kind = ParamKind::Double, .id = kLow, .label = "Source Limiter", .hint = "Set Source Brightness Limiter",
     .real = [](Halation& h) -> float& { return h.exposure.low.value; },
     .limits = [](const Halation& h) { return limits_of(h.exposure.low); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = kHigh, .label = "Background Gain", .hint = "Set Background Gain Level",
     .real = [](Halation& h) -> float& { return h.exposure.high.value; },
     .limits = [](const Halation& h) { return limits_of(h.exposure.high); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationEdgeBlending", .label = "Smoothness", .hint = "Set Halation Smoothness",
     .real = [](Halation& h) -> float& { return h.smoothness.value; },
     .limits = [](const Halation& h) { return limits_of(h.smoothness); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationDiffusion", .label = "Local Diffusion",
     .hint = "Apply Local Halation Diffusion", .real = [](Halation& h) -> float& { return h.local_diffusion.value; },
     .limits = [](const Halation& h) { return limits_of(h.local_diffusion); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationSaveLights", .label = "Global Diffusion",
     .hint = "Apply Global Halation and Scattering",
     .real = [](Halation& h) -> float& { return h.global_diffusion.value; },
     .limits = [](const Halation& h) { return limits_of(h.global_diffusion); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationPower", .label = "Amplify", .hint = "Apply Halation Amplify",
     .real = [](Halation& h) -> float& { return h.power.value; },
     .limits = [](const Halation& h) { return limits_of(h.power); }, .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationHue", .label = "Hue", .hint = "Apply Halation Hue",
     .real = [](Halation& h) -> float& { return h.hue.value; },
     .limits = [](const Halation& h) { return limits_of(h.hue); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = kDefringe, .label = "Blue Comp.", .hint = "Set Blue Compensation under Halation",
     .real = [](Halation& h) -> float& { return h.blue_compensation.value; },
     .limits = [](const Halation& h) { return limits_of(h.blue_compensation); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "halationOpacity", .label = "Impact", .hint = "Apply Halation Impact",
     .real = [](Halation& h) -> float& { return h.opacity.value; },
     .limits = [](const Halation& h) { return limits_of(h.opacity); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Boolean, .id = kMaskMode, .label = "Mask Mode",
     .flag = [](Halation& h) -> bool& { return h.mask_view.mode; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = kHalationEnabled, .label = "Enabled",
     .flag = [](Halation& h) -> bool& { return h.enabled; }, .enable_bit = 0x200, .animates = false},
};
constexpr std::span<const ParamRow<Halation>> kHalationTable{kHalationRows};

// The order in which a chosen preset writes its values (each write may re-enter the instance,
// and the two limits keep each other ordered as they arrive).
constexpr const char* kPresetOrder[] = {kHigh,         kLow,         "halationDiffusion", "halationPower",
                                        "halationHue", "halationOpacity", "halationSaveLights", kDefringe,
                                        "halationEdgeBlending"};

}  // namespace

HalationContext::HalationContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                 std::shared_ptr<platform::User> user, OFX::ImageEffect* owner,
                                 bool hide_blue_compensation)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      hide_blue_compensation_(hide_blue_compensation),
      page_(std::make_unique<Page>(owner, kHalationTable, kHalationSelector, "Halation")) {
  // Dropped first, before any page call that fills, enables or reads the rows.
  if (hide_blue_compensation_) page_->drop(kDefringe);
  enabled_ = page_->param<OFX::BooleanParam>(kHalationEnabled);
  mask_mode_ = page_->param<OFX::BooleanParam>(kMaskMode);
  if (page_->selector()) page_->fill_selector("update_selectors");
  // Mask Mode starts editable only if the saved switch is on; changed_param keeps it that way
  // afterwards.
  if (enabled_ && mask_mode_) mask_mode_->setEnabled(enabled_->getValue());
  page_->enable_custom_controls();
}

HalationContext::~HalationContext() = default;

void HalationContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("halationGroup");
  page->setHint("Halation");
  page->setLabels("Halation", "Halation", "Processing Halation From Red Wave Components");
  auto* selector = define_str_choice_param(desc, kHalationSelector, "Profile", "Choose Halation Profile", page);
  // The selector is not animated, so a preset choice holds for the whole clip.
  selector->setAnimates(false);
  describe_rows(desc, page, kHalationTable, default_state().halation_options, feature_mask(), default_enable_mask());
  if (hide_blue_compensation_) {
    // describe_rows has already defined this parameter; the cast skips it when it is absent or not
    // a double.
    if (auto* defringe = dynamic_cast<OFX::DoubleParamDescriptor*>(desc.getParamDescriptor(kDefringe))) {
      defringe->setDefault(0.0);
      defringe->setIsSecret(true);
    }
  }
}

State HalationContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // The switch is cleared both on the page and in the record that is returned.
  if (enabled_) enabled_->setValue(false);
  state.halation_options.enabled = false;
  return state;
}

// "Source Limiter" never passes "Background Gain": the edited one pushes or pulls the other.
void HalationContext::keep_limits_ordered(const OFX::InstanceChangedArgs& args, const std::string& name) {
  auto* low = page_->param<OFX::DoubleParam>(kLow);
  auto* high = page_->param<OFX::DoubleParam>(kHigh);
  // Both limits must exist; with either one missing nothing is corrected.
  if (!low || !high) return;
  // Values are compared at the change's time but corrected with setValue. With low 0.6 and high
  // 0.4, editing low sets high to 0.6, editing high sets low to 0.4, and any other name leaves
  // both.
  const double l = low->getValueAtTime(args.time), h = high->getValueAtTime(args.time);
  if (l <= h) return;
  if (name == kLow) high->setValue(l);
  else if (name == kHigh) low->setValue(h);
}

State HalationContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Runs for every change and reason, ahead of the user-edit filter, so a preset's own writes that
  // re-enter here are ordered too. With the page at 0.5/0.8 and a preset of 0.1/0.2, writing high
  // first to 0.2 pulls low to 0.2, and the later low write sets 0.1.
  keep_limits_ordered(args, name);
  // Runs for any reason, so a switch set by the host also updates the record's flag and whether
  // Mask Mode is editable.
  if (mask_mode_ && name == kHalationEnabled) {
    const bool on = enabled_ && enabled_->getValueAtTime(args.time);
    state.halation_options.enabled = on;
    mask_mode_->setEnabled(on);
  }
  // Only user edits reach the preset logic, and only when the page has a selector.
  if (args.reason != OFX::eChangeUserEdit || !page_->selector()) return state;
  page_->enable_custom_controls();
  if (name == kHalationSelector) page_->apply_chosen(kPresetOrder);
  return state;
}

State HalationContext::update_state(State state, const OFX::RenderArguments& args) {
  // The page chooses between preset and page values; the two checks below then turn off any flag
  // whose parameter is absent.
  state.halation_options = page_->read(state.halation_options, args.time);
  if (!mask_mode_) state.halation_options.mask_view.mode = false;
  if (!enabled_) state.halation_options.enabled = false;
  return state;
}

}  // namespace tessaran::ofx
