/*
 * Builds and runs the Bloom parameter page of the OFX effect. A PresetPage built from the
 * kBloomRows table holds the page's parameters. The constructor fetches the Enabled and Mask Mode
 * switches from the page so Mask Mode can be greyed out while bloom is off. describe defines the
 * selector and rows at description time, changed_param follows the switch and applies a chosen
 * preset, and update_state reads the rows into the State's bloom_options at render time.
 */
#include "ofx/BloomContext.h"

namespace tessaran::ofx {

namespace {

using states::Bloom;

// These ids are shared by describe and the instance methods, so the parameters defined and the
// ones fetched later match by name.
constexpr const char* kBloomSelector = "bloomProfileSelector";
constexpr const char* kMaskMode = "bloomMaskMode";
constexpr const char* kBloomEnabled = "bloomCorrectionEnabled";

// The page in definition order (the selector comes first and is not a row). "Amplify" stays
// live under a preset.
constexpr ParamRow<Bloom> kBloomRows[] = {
    {.kind = ParamKind::Double, .id = "bloomHighlightsThreshold", .label = "Highlights",
     .hint = "Apply Highlights Threshold", .real = [](Bloom& b) -> float& { return b.bloom.thresholds.value; },
     .limits = [](const Bloom& b) { return limits_of(b.bloom.thresholds); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomFalloff", .label = "Source Limiter", .hint = "Apply Source Limiter Level",
     .real = [](Bloom& b) -> float& { return b.falloff.value; },
     .limits = [](const Bloom& b) { return limits_of(b.falloff); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomDetails", .label = "Details", .hint = "Apply Details Filter",
     .real = [](Bloom& b) -> float& { return b.edges_mask.details_radius.value; },
     .limits = [](const Bloom& b) { return limits_of(b.edges_mask.details_radius); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomDiffusionDepth", .label = "Diffusion", .hint = "Apply Diffusion Depth",
     .real = [](Bloom& b) -> float& { return b.bloom.diffusion_amount.value; },
     .limits = [](const Bloom& b) { return limits_of(b.bloom.diffusion_amount); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomAmplifyBrightness", .label = "Amplify",
     .hint = "Apply Amplify Emitter Brightness", .real = [](Bloom& b) -> float& { return b.bloom.brightness_amplify.value; },
     .limits = [](const Bloom& b) { return limits_of(b.bloom.brightness_amplify); }, .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomLightsMaskLevel", .label = "Save Lights", .hint = "Apply Save Lights Level",
     .real = [](Bloom& b) -> float& { return b.lights_mask_level.value; },
     .limits = [](const Bloom& b) { return limits_of(b.lights_mask_level); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomSaturation", .label = "Saturation", .hint = "Apply Bloom Saturation Level",
     .real = [](Bloom& b) -> float& { return b.saturation.value; },
     .limits = [](const Bloom& b) { return limits_of(b.saturation); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "bloomImpact", .label = "Impact", .hint = "Apply Bloom Impact",
     .real = [](Bloom& b) -> float& { return b.impact.value; },
     .limits = [](const Bloom& b) { return limits_of(b.impact); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Boolean, .id = kMaskMode, .label = "Mask Mode",
     .flag = [](Bloom& b) -> bool& { return b.mask_view.mode; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = kBloomEnabled, .label = "Enabled",
     .flag = [](Bloom& b) -> bool& { return b.enabled; }, .enable_bit = 0x800, .animates = false},
};
// Both Page's constructor and describe_rows walk this same span, so the rows described and the
// rows fetched for an instance line up.
constexpr std::span<const ParamRow<Bloom>> kBloomTable{kBloomRows};

// Ids passed to apply_chosen, in an order that differs from the page order. Only the eight Double
// rows are named; the two switches are left out.
constexpr const char* kPresetOrder[] = {"bloomAmplifyBrightness", "bloomDiffusionDepth", "bloomHighlightsThreshold",
                                        "bloomFalloff",           "bloomDetails",        "bloomImpact",
                                        "bloomLightsMaskLevel",   "bloomSaturation"};

}  // namespace

BloomContext::BloomContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                           std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      page_(std::make_unique<Page>(owner, kBloomTable, kBloomSelector, "Bloom")) {
  // Either handle may come back null, and every later use checks for that.
  enabled_ = page_->param<OFX::BooleanParam>(kBloomEnabled);
  mask_mode_ = page_->param<OFX::BooleanParam>(kMaskMode);
  // Matches Mask Mode's greyed state to the saved Enabled value when an instance opens, so a
  // project loaded with bloom off does not show Mask Mode as editable.
  if (enabled_ && mask_mode_) mask_mode_->setEnabled(enabled_->getValue());
  if (page_->selector()) page_->fill_selector("selector");
  page_->enable_custom_controls();
}

BloomContext::~BloomContext() = default;

void BloomContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("bloomGroup");
  page->setHint("Bloom");
  page->setLabels("Bloom", "Bloom", "Bloom");
  auto* selector = define_str_choice_param(desc, kBloomSelector, "Profile", "Choose Bloom Profile", page);
  selector->setAnimates(false);
  // Row defaults come from the default State's bloom_options, so a fresh instance starts from the
  // same values a State is built with.
  describe_rows(desc, page, kBloomTable, default_state().bloom_options, feature_mask(), default_enable_mask());
}

// Turns the section off in the host parameter, when it was fetched, and also in the returned
// State. The State does not wait for update_state to read the parameter again.
State BloomContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.bloom_options.enabled = false;
  return state;
}

State BloomContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // This runs for every change reason, not only user edits, so an Enabled change from the host
  // also updates Mask Mode. If enabled_ is null the section counts as off.
  if (mask_mode_ && name == kBloomEnabled) {
    const bool on = enabled_ && enabled_->getValueAtTime(args.time);
    state.bloom_options.enabled = on;
    mask_mode_->setEnabled(on);
  }
  // A change the plug-in itself causes, such as values written by a preset, returns here instead
  // of applying the preset again.
  if (args.reason != OFX::eChangeUserEdit) return state;
  page_->enable_custom_controls();
  // Only a change of the selector applies a preset, writing rows in kPresetOrder; editing a single
  // row leaves the selector as it is.
  if (name == kBloomSelector && page_->selector()) page_->apply_chosen(kPresetOrder);
  return state;
}

State BloomContext::update_state(State state, const OFX::RenderArguments& args) {
  // read receives the incoming bloom_options and evaluates the rows at the render time.
  state.bloom_options = page_->read(state.bloom_options, args.time);
  // Without a fetched Enabled switch bloom is forced off, whatever read returned.
  if (!enabled_) state.bloom_options.enabled = false;
  return state;
}

}  // namespace tessaran::ofx
