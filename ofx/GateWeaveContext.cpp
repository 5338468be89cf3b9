/*
 * Builds the "Gate Weave" page, a preset selector followed by a row table, and turns it into the
 * gate weave record of the state. A `Page` object owns the row handles and the selector. The
 * constructor fills the selector and unlocks the custom controls; every later user edit repeats
 * the unlock, and a selector edit applies the chosen preset. `update_state` reads the page into
 * the state, then forces auto zoom and the switch off when their parameters are missing.
 */
#include "ofx/GateWeaveContext.h"

namespace tessaran::ofx {

namespace {

using states::GateWeave;

// The selector id is used both to define the choice in `describe` and to recognise its edits in
// `changed_param`.
constexpr const char* kGateWeaveSelector = "gateWeaveProfileSelector";
constexpr const char* kKeepSize = "gateWeaveKeepSize";
constexpr const char* kGateWeaveEnabled = "gateWeaveEnabled";

// The page in definition order (the choice comes first and is not a row). The total impact
// stays live under a preset.
constexpr ParamRow<GateWeave> kGateWeaveRows[] = {
    {.kind = ParamKind::Integer, .id = "gateWeavePeriod", .label = "Period", .hint = "Gate Weave Duration In Frames",
     .limits = [](const GateWeave& g) { return Limits{static_cast<double>(g.period), 1, 120}; },
     .integer = [](GateWeave& g) -> std::int32_t& { return g.period; }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "gateWeaveOffset_x", .label = "Translation X",
     .hint = "Horizontal translation Gate Weave Impact",
     .real = [](GateWeave& g) -> float& { return g.translate_curve_x.impact.value; },
     .limits = [](const GateWeave& g) { return limits_of(g.translate_curve_x.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "gateWeaveOffset_y", .label = "Translation Y",
     .hint = "Vertical translation Gate Weave Impact",
     .real = [](GateWeave& g) -> float& { return g.translate_curve_y.impact.value; },
     .limits = [](const GateWeave& g) { return limits_of(g.translate_curve_y.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "gateWeaveRotate", .label = "Rotation", .hint = "Rotation Gate Weave Impact",
     .real = [](GateWeave& g) -> float& { return g.rotate.impact.value; },
     .limits = [](const GateWeave& g) { return limits_of(g.rotate.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "gateWeaveImpact", .label = "Impact", .hint = "Total Impact Gate Weave",
     .real = [](GateWeave& g) -> float& { return g.impact.value; },
     .limits = [](const GateWeave& g) { return limits_of(g.impact); }, .from_preset = true},
    {.kind = ParamKind::Boolean, .id = kKeepSize, .label = "Auto Zoom",
     .flag = [](GateWeave& g) -> bool& { return g.auto_zoom; }, .long_label = "Zoom and Keep Source Size",
     .animates = false, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Boolean, .id = kGateWeaveEnabled, .label = "Enabled",
     .flag = [](GateWeave& g) -> bool& { return g.enabled; }, .enable_bit = 0x8000, .animates = false},
};
// The span lets the same table drive `Page` construction and `describe_rows`.
constexpr std::span<const ParamRow<GateWeave>> kGateWeaveTable{kGateWeaveRows};

}  // namespace

// `page_` is built in the initialiser list, so its handles exist before the constructor body looks
// up `enabled_` through it.
GateWeaveContext::GateWeaveContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                   std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      page_(std::make_unique<Page>(owner, kGateWeaveTable, kGateWeaveSelector, "GateWeave")) {
  enabled_ = page_->param<OFX::BooleanParam>(kGateWeaveEnabled);
  // The selector is filled only when the page found it.
  if (page_->selector()) page_->fill_selector("selector");
  page_->enable_custom_controls();
}

GateWeaveContext::~GateWeaveContext() = default;

void GateWeaveContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("gateWeave");
  page->setHint("Gate Weave");
  page->setLabels("Gate Weave", "Gate Weave", "Gate Weave");
  define_str_choice_param(desc, kGateWeaveSelector, "Profile", "Choose Gate Weave profile", page);
  describe_rows(desc, page, kGateWeaveTable, default_state().gate_weave, feature_mask(), default_enable_mask());
}

State GateWeaveContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.gate_weave.enabled = false;
  return state;
}

State GateWeaveContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Only the user's own edits are handled; values the page writes itself come back with other
  // reasons and are ignored.
  if (args.reason != OFX::eChangeUserEdit) return state;
  page_->enable_custom_controls();
  // The preset is applied after the controls are unlocked, and only for edits of the selector.
  if (name == kGateWeaveSelector && page_->selector()) page_->apply_chosen();
  return state;
}

State GateWeaveContext::update_state(State state, const OFX::RenderArguments& args) {
  // Taken before `read`; a page with no chosen preset counts as custom.
  const bool custom = page_->chosen() == nullptr;
  state.gate_weave = page_->read(state.gate_weave, args.time);
  // Without the switch on the page auto zoom is off while the values are edited by hand.
  if (custom && !page_->handle(kKeepSize)) state.gate_weave.auto_zoom = false;
  // A missing switch forces gate weave off, whatever the incoming state held.
  if (!enabled_) state.gate_weave.enabled = false;
  return state;
}

}  // namespace tessaran::ofx
