/*
 * Binds the Film Grain page to `grain_options` through a row table that gives each control's id,
 * its field in the record and how it is described, read and written. The constructor fetches one
 * handle per row and keeps the preset-driven controls, the switch and Amount. It then fills the
 * selector, which also writes the default preset's values into the rows. On a user edit,
 * changed_param greys or frees the preset-driven controls and, when the selector changed, writes
 * the chosen preset into the page. At render, update_state takes the whole record from a chosen
 * preset with only Amount read live, or reads every row when none is chosen.
 */
#include "ofx/GrainContext.h"

#include <mutex>

#include "ofx/PresetRepository.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

namespace {

using states::Grain;
using GrainList = states::GrainProfileList;

constexpr ChoiceOption kFilmTypes[] = {{"Negative", "Negative"}, {"Positive", "Positive"}};
constexpr ChoiceOption kGenerators[] = {{"Analogue", "Analogue Grain"}, {"Noise", "Noise Grain"}};

// The page in definition order (the selector comes first and is not a row).
constexpr ParamRow<Grain> kGrainRows[] = {
    {.kind = ParamKind::Double, .id = "grainSizeScale", .label = "Size", .hint = "Apply Grain Size",
     .increment = 0.01, .real = [](Grain& g) -> float& { return g.scale.value; },
     .limits = [](const Grain& g) { return limits_of(g.scale); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainAmount", .label = "Amount", .hint = "Apply Total Grain Amount",
     .increment = 1.0, .real = [](Grain& g) -> float& { return g.amount.value; },
     .limits = [](const Grain& g) { return limits_of(g.amount); }, .from_preset = true},
    // The record keeps min above max (the mapping falls with the value); the panel shows 0..100.
    {.kind = ParamKind::Double, .id = "grainResolutionFactor", .label = "Film Resolution",
     .hint = "Apply Total Film Resolution", .increment = 0.1,
     .real = [](Grain& g) -> float& { return g.resolution_factor.value; },
     .limits = [](const Grain& g) {
       // The record's max becomes the lower bound and its min the upper, so the panel's range runs
       // upward while the record's falls.
       return Limits{g.resolution_factor.value, g.resolution_factor.max, g.resolution_factor.min};
     },
     .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainShadows", .label = "Shadows", .hint = "Apply Grain Shadows Amount",
     .increment = 1.0, .real = [](Grain& g) -> float& { return g.shadows.value; },
     .limits = [](const Grain& g) { return limits_of(g.shadows); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainMidtones", .label = "Midtones", .hint = "Apply Grain Midtones Amount",
     .increment = 1.0, .real = [](Grain& g) -> float& { return g.midtones.value; },
     .limits = [](const Grain& g) { return limits_of(g.midtones); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainHighlights", .label = "Highlights",
     .hint = "Apply Grain Highlights Amount", .increment = 1.0,
     .real = [](Grain& g) -> float& { return g.highlights.value; },
     .limits = [](const Grain& g) { return limits_of(g.highlights); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainColorAmount", .label = "Chroma", .hint = "Apply Grain Chroma Amount",
     .increment = 1.0, .real = [](Grain& g) -> float& { return g.color.value; },
     .limits = [](const Grain& g) { return limits_of(g.color); }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Choice, .id = "grainResolutionType", .label = "Film Type", .hint = "Film Type",
     .index = [](Grain& g) -> std::int32_t& { return g.resolution_type; }, .options = kFilmTypes,
     .animates = false, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Choice, .id = "grainTypeGenerator", .label = "Mode", .hint = "Generator Mode",
     .index = [](Grain& g) -> std::int32_t& { return g.type; }, .options = kGenerators, .animates = false,
     .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "grainClusterSize", .label = "Uniformity",
     .hint = "Apply Grain Uniformity Amount", .increment = 0.001,
     .real = [](Grain& g) -> float& { return g.cluster_size; },
     .limits = [](const Grain& g) { return Limits{g.cluster_size, 0.4, 3.0}; }, .secret = true},
    {.kind = ParamKind::Boolean, .id = "grainIsClustered", .label = "Clustered",
     .flag = [](Grain& g) -> bool& { return g.is_clustered; }, .secret = true},
    {.kind = ParamKind::Boolean, .id = "grainEnabled", .label = "Enabled",
     .flag = [](Grain& g) -> bool& { return g.enabled; }, .enable_bit = 0x100, .animates = false},
};
constexpr std::span<const ParamRow<Grain>> kGrainTable{kGrainRows};

// Only the last row, grainEnabled, is a flag row with an enable bit; update_state reads it apart
// from the others, on every frame and under a preset too.
bool is_enable_row(const ParamRow<Grain>& row) { return row.flag && row.enable_bit; }

// The general grain list of the bundle, read once per process; null when it is missing or
// could not be read.
const GrainList* general_grain_list() {
  const auto& repository = ensure_preset_repository<GrainList>();
  const auto it = repository.find(-1);
  return it == repository.end() ? nullptr : &it->second;
}

// The preset an id names; null for "custom", an empty value, or an id the list does not hold
// (a project saved with a preset that has since gone): those are edited by hand.
const states::detail::ProfileItem<Grain>* find_grain_preset(const std::string& id) {
  if (id.empty() || id == GrainContext::kCustomValue) return nullptr;
  const GrainList* list = general_grain_list();
  const auto* item = list ? list->find(id) : nullptr;
  // The found item's id is compared again, so only an exact match counts as a preset.
  return item && item->id == id ? item : nullptr;
}

}  // namespace

GrainContext::GrainContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                           std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  // handles_ runs parallel to the table, so handles_[i] belongs to kGrainTable[i]; a handle may be
  // null, as the check below allows.
  handles_ = fetch_rows(owner, kGrainTable);
  for (std::size_t i = 0; i < kGrainTable.size(); ++i) {
    // Amount has no preset_driven flag, so it stays editable under a preset and is the one value
    // row that update_state reads live then.
    if (kGrainTable[i].preset_driven && handles_[i]) preset_controls_.push_back(handles_[i]);
    if (is_enable_row(kGrainTable[i])) enabled_ = static_cast<OFX::BooleanParam*>(handles_[i]);
    if (kGrainTable[i].id == std::string_view("grainAmount")) amount_ = static_cast<OFX::DoubleParam*>(handles_[i]);
  }
  selector_ = fetch_checked<OFX::StrChoiceParam>(owner, "grainProfileSelector");
  // update_selectors uses selector_ without a check, so it runs only when the selector exists;
  // enable_custom_controls then sees the value it left.
  if (selector_) update_selectors();
  enable_custom_controls();
}

GrainContext::~GrainContext() { preset_controls_.clear(); }

void GrainContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("grainGroup");
  page->setHint("Film Grain");
  page->setLabels("Film Grain", "Film Grain Emulation", "Film Grain Emulation");
  define_str_choice_param(desc, "grainProfileSelector", "Profile", "Choose Film Grain Profile", page);
  describe_rows(desc, page, kGrainTable, default_state().grain_options, feature_mask(), default_enable_mask());
}

std::string GrainContext::selector_value() const {
  if (!selector_) return kCustomValue;
  return selector_->getValue();
}

void GrainContext::enable_custom_controls() {
  if (!selector_) return;
  // Custom here means the value names no preset, including an id the list no longer holds; the
  // preset-driven controls are editable then and greyed otherwise.
  const bool custom = find_grain_preset(selector_->getValue()) == nullptr;
  for (auto* control : preset_controls_) control->setEnabled(custom);
}

void GrainContext::update_selectors() {
  selector_->deleteAllKeys();
  if (selector_->getNOptions() > 0) selector_->resetOptions();
  // "Custom" is always offered: without a preset list the page still works by hand.
  selector_->appendOption(kCustomValue, kCustomLabel);
  const auto list = default_preset_list<GrainList>();
  if (!list) {
    // The list is read once per process; its failure is told once, not by every instance.
    static std::once_flag reported;
    std::call_once(reported, [&] {
      OFX::Log::error(true, "Grain::update_selectors: No profile repo found: %s", list.error().message().c_str());
    });
    // A saved value is kept even when the list is missing; only an empty selector is set to
    // custom.
    if (selector_->getValue().empty()) selector_->setValue(kCustomValue);
    return;
  }
  std::string default_id = list->default_id;
  bool first = true;
  for (const auto& item : list->profiles) {
    // Items lacking an id or a name are neither offered nor able to become the default.
    if (item.id.empty() || item.name.empty()) continue;
    selector_->appendOption(item.id, item.name);
    // With no default id in the list, the first usable item becomes the default: items "a" and "b"
    // with an empty default_id give "a".
    if (first && default_id.empty()) default_id = item.id;
    first = false;
    if (item.id == default_id) {
      selector_->setDefault(item.id);
      for (std::size_t i = 0; i < kGrainTable.size(); ++i) {
        // The default preset's values go into every from_preset row, with the last argument true
        // where a user's choice in changed_param passes false.
        if (kGrainTable[i].from_preset) write_row(kGrainTable[i], handles_[i], item.profile, true);
      }
    }
  }
  if (selector_->getValue().empty()) selector_->setValue(default_id.empty() ? kCustomValue : default_id);
}

State GrainContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.grain_options.enabled = false;
  return state;
}

State GrainContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Only user edits go on; values set by the host or by this instance's own writes below return
  // here unchanged.
  if (args.reason != OFX::eChangeUserEdit) return state;
  // Runs for any edited control, not only the selector, so the editable state always follows the
  // selector's current value.
  enable_custom_controls();
  if (name != "grainProfileSelector" || !selector_) return state;
  if (!general_grain_list()) {
    OFX::Log::error(true, "GrainContext::changed_param: grain profile repository not initialized");
    return state;
  }
  // Copied from the repository: the writes below re-enter this instance on hosts that answer
  // every value the plug-in sets with a nested instance-changed call.
  const auto* item = find_grain_preset(selector_->getValue());
  // Custom or an unknown id writes nothing, and the values on the page stay as they are.
  if (!item) return state;
  const Grain preset = item->profile;
  // Amount is not among these controls, so its keyframes survive a preset choice even though its
  // value is written below as a from_preset row.
  for (auto* control : preset_controls_) control->deleteAllKeys();
  for (std::size_t i = 0; i < kGrainTable.size(); ++i) {
    if (kGrainTable[i].from_preset) write_row(kGrainTable[i], handles_[i], preset, false);
  }
  return state;
}

State GrainContext::update_state(State state, const OFX::RenderArguments& args) {
  Grain& grain = state.grain_options;
  const std::string value = selector_value();
  // A known preset wins over the page: none of the page's rows are read here apart from Amount and
  // the switch.
  if (const auto* item = find_grain_preset(value)) {
    // The preset replaces the whole record; whether the section exists is the build's
    // business, not the preset's.
    const bool available = grain.available;
    grain = item->profile;
    grain.available = available;
    // Amount alone follows the page: with a preset amount of 50 and the page at 30 at this time,
    // the record carries 30.
    if (amount_) grain.amount.value = static_cast<float>(amount_->getValueAtTime(args.time));
  } else {
    // An unknown id is logged only when it differs from the last one logged: "x" held over 100
    // frames logs once, while "x", then "y", then "x" logs three times.
    if (!value.empty() && value != kCustomValue && value != unknown_reported_) {
      // Once per value, not once per frame.
      unknown_reported_ = value;
      OFX::Log::error(true, "FilmGrain::update_state: No profile found with id: %s (the values on the page are used)",
                      value.c_str());
    }
    for (std::size_t i = 0; i < kGrainTable.size(); ++i) {
      if (!is_enable_row(kGrainTable[i])) read_row(kGrainTable[i], handles_[i], grain, args.time);
    }
  }
  // The switch is read in both branches and overrides any enabled value the preset carried;
  // without the parameter the section is off.
  grain.enabled = enabled_ ? enabled_->getValueAtTime(args.time) : false;
  return state;
}

}  // namespace tessaran::ofx
