/*
 * Builds the Overscan page: a gate choice and a gate-shape choice, both filled per instance from
 * the gate repository, followed by table-driven rows. The constructor fills the gate list first,
 * then the shape list for the chosen gate. A user's gate change refills the shape list and falls
 * back to that gate's first shape. update_state copies both selectors and every row except the
 * enable switch through the table, then reads that switch on its own. disable and switching it off
 * by hand both clear it; switching off by hand also empties the shared gate texture cache.
 */
#include "ofx/OverscanContext.h"

#include "framework/gates/GateCache.h"
#include "framework/gates/GateRepository.h"

namespace tessaran::ofx {

namespace {

using states::Overscan;

constexpr const char* kGateSelector = "overscanGateSelector";
constexpr const char* kShapeSelector = "overscanGateShapeShapeSelector";
constexpr const char* kOverscanEnabled = "overscanEnabled";
// is_enable_row finds the enable switch by this non-zero bit.
constexpr std::uint32_t kOverscanBit = 0x200000;

// The options carry their own text as help text.
constexpr ChoiceOption kPerforationModes[] = {{"Negative", "Negative"}, {"Positive", "Positive"}, {"OFF", "OFF"}};
// The option's position in the list is the index that the row writes into the State field.
constexpr ChoiceOption kOrientations[] = {{"Vertical", "Vertical"}, {"Horizontal", "Horizontal"}};

// The page in definition order after the two gate choices (which are not rows).
constexpr ParamRow<Overscan> kOverscanRows[] = {
    {.kind = ParamKind::Choice, .id = "overscanPerforationType", .label = "Perforation Mode",
     .hint = "Perforation Mode", .index = [](Overscan& o) -> std::int32_t& { return o.perforation_mode; },
     .options = kPerforationModes, .animates = false},
    {.kind = ParamKind::Choice, .id = "overscanOrientation", .label = "Film Orientation", .hint = "Film Orientation",
     .index = [](Overscan& o) -> std::int32_t& { return o.film_orientation; }, .options = kOrientations,
     .animates = false},
    {.kind = ParamKind::Double, .id = "overscanExposure", .label = "Exposure", .hint = "Scanner Exposure",
     .increment = 0.01, .real = [](Overscan& o) -> float& { return o.exposure; },
     .limits = [](const Overscan& o) { return Limits{o.exposure, -2.0, 2.0}; }},
    {.kind = ParamKind::Double, .id = "overscanScale", .label = "Scale", .hint = "Film Gate Scale Factor",
     .increment = 0.1, .real = [](Overscan& o) -> float& { return o.scale.value; },
     .limits = [](const Overscan& o) { return limits_of(o.scale); }},
    {.kind = ParamKind::Double, .id = "overscanLensZoom", .label = "Lens Zoom", .hint = "Film Overscan Lens Zoom",
     .increment = 0.1, .real = [](Overscan& o) -> float& { return o.lens_zoom.value; },
     .limits = [](const Overscan& o) { return limits_of(o.lens_zoom); }},
    {.kind = ParamKind::Double, .id = "overscanLensOffsetX", .label = "Offset X", .hint = "Film Overscan Offset X",
     .increment = 0.1, .real = [](Overscan& o) -> float& { return o.offset_x.value; },
     .limits = [](const Overscan& o) { return limits_of(o.offset_x); }},
    {.kind = ParamKind::Double, .id = "overscanLensOffsetY", .label = "Offset Y", .hint = "Film Overscan Offset Y",
     .increment = 0.1, .real = [](Overscan& o) -> float& { return o.offset_y.value; },
     .limits = [](const Overscan& o) { return limits_of(o.offset_y); }},
    {.kind = ParamKind::Double, .id = "overscanGateDefocus", .label = "Gate Defocus", .hint = "Film Gate Defocus",
     .increment = 0.1, .real = [](Overscan& o) -> float& { return o.gate_defocus.value; },
     .limits = [](const Overscan& o) { return limits_of(o.gate_defocus); }},
    {.kind = ParamKind::Boolean, .id = "overscanGateChangingOn", .label = "Static Gate",
     .flag = [](Overscan& o) -> bool& { return o.static_gate; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = "overscanFlip", .label = "Flip",
     .flag = [](Overscan& o) -> bool& { return o.flip; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = kOverscanEnabled, .label = "Enabled",
     .flag = [](Overscan& o) -> bool& { return o.enabled; }, .enable_bit = kOverscanBit, .animates = false},
};
// The handle order follows the row order: handles_[i] belongs to kOverscanTable[i].
constexpr std::span<const ParamRow<Overscan>> kOverscanTable{kOverscanRows};

// The other two switches have no enable bit, so only the "overscanEnabled" row passes this test.
bool is_enable_row(const ParamRow<Overscan>& row) { return row.flag && row.enable_bit; }

}  // namespace

OverscanContext::OverscanContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                 std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner), handles_(fetch_rows(owner, kOverscanTable)) {
  // The cast holds because the row that matches is a Boolean row.
  for (std::size_t i = 0; i < kOverscanTable.size(); ++i) {
    if (is_enable_row(kOverscanTable[i])) enabled_ = static_cast<OFX::BooleanParam*>(handles_[i]);
  }
  gate_ = fetch_checked<OFX::StrChoiceParam>(owner, kGateSelector);
  // Without a gate selector the shape selector is never fetched, so shape_ stays null and every
  // shape step is skipped.
  if (!gate_) return;
  fill_gate_choice();
  shape_ = fetch_checked<OFX::StrChoiceParam>(owner, kShapeSelector);
  // keep_value is true here, so a saved shape survives when the gate still offers it.
  if (shape_) fill_gate_shape_choice(gate_->getValue(), true);
}

void OverscanContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("overscanName");
  page->setHint("Overscan");
  page->setLabels("Overscan", "Overscan", "Overscan");
  // Options and defaults are set per instance, from the gate repository.
  define_str_choice_param(desc, kGateSelector, "Gate Type", "Choose Film Gate Type", page);
  // The shape list depends on the chosen gate, so it is filled only later, by
  // fill_gate_shape_choice.
  define_str_choice_param(desc, kShapeSelector, "Gate Shape", "Choose Film Gate Shape", page);
  describe_rows(desc, page, kOverscanTable, default_state().overscan, feature_mask(), default_enable_mask());
}

void OverscanContext::fill_gate_choice() {
  // Keys and options are cleared before each fill, so refilling never duplicates entries;
  // resetOptions runs only when options exist.
  gate_->deleteAllKeys();
  if (gate_->getNOptions() > 0) gate_->resetOptions();
  const auto& repository = gate_repository_instance();
  // If the default gate is missing, no default is set and an empty value stays empty.
  const auto fallback = repository.get(gate_repo::default_gate_key());
  for (std::uint64_t key : repository.list()) {
    const auto bundle = repository.get(key);
    // A listed key whose bundle cannot be fetched is skipped.
    if (!bundle) continue;
    gate_->appendOption(bundle->id, bundle->name);
    if (fallback && fallback->id == bundle->id) {
      gate_->setDefault(bundle->id);
      // Only an empty value, as on a new instance, takes the default gate; a saved choice is kept.
      if (gate_->getValue().empty()) gate_->setValue(bundle->id);
    }
  }
}

void OverscanContext::fill_gate_shape_choice(const std::string& id, bool keep_value) {
  shape_->deleteAllKeys();
  if (shape_->getNOptions() > 0) shape_->resetOptions();
  const auto bundle = gate_repo::get_by_id(id);
  // An unknown gate id leaves the shape list empty and its value untouched.
  if (!bundle) return;
  const std::string current = shape_->getValue();
  bool current_offered = false;
  for (const auto& style : bundle->gates) {
    shape_->appendOption(style.state.id, style.state.name);
    current_offered = current_offered || style.state.id == current;
  }
  // A gate with no shapes gets an empty list and no default.
  if (bundle->gates.empty()) return;
  const std::string& first = bundle->gates.front().state.id;
  shape_->setDefault(first);
  // Example: the gate offers "A" and "B" and the value is "B". From the constructor (keep_value
  // true), "B" stays. After a user's gate change (keep_value false), the value becomes "A". If the
  // gate no longer offers "B", the value becomes "A" either way.
  if (!(keep_value && current_offered) && current != first) shape_->setValue(first);
}

State OverscanContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Both the parameter and the State are cleared, so the render sees the change before the next
  // refresh.
  if (enabled_) enabled_->setValue(false);
  state.overscan.enabled = false;
  return state;
}

State OverscanContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Writes the plug-in makes itself come back as non-user edits and stop here.
  if (args.reason != OFX::eChangeUserEdit) return state;
  if (name == kGateSelector && gate_) {
    state.overscan.id = gate_->getValue();
    // keep_value is false, so a new gate always starts at its first shape.
    if (shape_) fill_gate_shape_choice(state.overscan.id, false);
  }
  if (name == kShapeSelector && shape_) state.overscan.gate_shape_id = shape_->getValue();
  if (name == kOverscanEnabled && enabled_) {
    state.overscan.enabled = enabled_->getValue();
    // Switched off by hand: the gate textures are not needed until it is switched on again.
    if (!state.overscan.enabled) gates_cache_instance()->clear();
  }
  return state;
}

State OverscanContext::update_state(State state, const OFX::RenderArguments& args) {
  Overscan& overscan = state.overscan;
  // The selectors are read without a time, since they are not animated.
  if (gate_) overscan.id = gate_->getValue();
  if (shape_) overscan.gate_shape_id = shape_->getValue();
  for (std::size_t i = 0; i < kOverscanTable.size(); ++i) {
    // The enable row is skipped here and read below at the render time; a missing enable parameter
    // leaves overscan off.
    if (!is_enable_row(kOverscanTable[i])) read_row(kOverscanTable[i], handles_[i], overscan, args.time);
  }
  overscan.enabled = enabled_ ? enabled_->getValueAtTime(args.time) : false;
  return state;
}

}  // namespace tessaran::ofx
