/*
 * Builds the "Film Damage" page and turns it into `state.film_damage`. The damage kinds come from
 * the patch repository. describe and the constructor both walk it in the same order, so each
 * kind's five parameters are defined and then fetched under the same kind_param identifiers. A
 * preset chosen from the film-damage preset list fills the page on a user edit and greys out the
 * values it fixes. At render it replaces the per-kind values, while the global values and switches
 * are always read from the page.
 */
#include "ofx/FilmDamageContext.h"

#include <mutex>
#include <vector>

#include "framework/assets/PatchCache.h"
#include "framework/assets/PatchRepository.h"
#include "ofx/PresetRepository.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

namespace {

using states::FilmDamage;
using states::PatchState;
using DamageList = states::FilmDamageProfileList;

// The feature-mask bit that makes film_damage available; describe passes it with the State
// defaults to default_enabled for the jitter and section switches.
constexpr std::uint32_t kSectionBit = 0x100000;
// Each identifier is used once by describe to define a parameter and once by the constructor to
// fetch it, so the two uses must stay in step.
constexpr const char* kPreset = "filmDamageGlobalPresetSelector";
constexpr const char* kTotalAmount = "amountImpactDamageGroup";
constexpr const char* kPeriod = "filmDamageGlobalPeriod";
constexpr const char* kOpacity = "filmDamageGlobalOpacity";
constexpr const char* kChromaticity = "filmDamageGlobalChromaticity";
constexpr const char* kAmountJitter = "filmDamageAmountJitter";
constexpr const char* kFilmDamageEnabled = "filmDamageEnabled";

// The kinds of the patch repository, in its order, with their defaults.
std::vector<PatchState> repository_kinds() {
  // Keys whose get returns nothing are skipped, so the result can be shorter than the key list.
  std::vector<PatchState> kinds;
  const patch_repo& repository = patch_repo_instance();
  for (std::uint64_t key : repository.list({})) {
    if (const auto bundle = repository.get(key)) kinds.push_back(bundle->state());
  }
  return kinds;
}

// The general film-damage list of the bundle, read once per process; null when it is missing.
const DamageList* general_damage_list() {
  // The general list is the entry stored under key -1; the returned pointer points into the
  // repository's map.
  const auto& repository = ensure_preset_repository<DamageList>();
  const auto it = repository.find(-1);
  return it == repository.end() ? nullptr : &it->second;
}

// The preset an id names; null for "custom", an empty value, or an id the list does not hold
// (a project saved with a preset that has since gone): those are edited by hand.
const states::detail::ProfileItem<FilmDamage>* find_damage_preset(const std::string& id) {
  if (id.empty() || id == FilmDamageContext::kCustomValue) return nullptr;
  const DamageList* list = general_damage_list();
  const auto* item = list ? list->find(id) : nullptr;
  // The list's find result is checked against the id again, so only an exact id match counts as a
  // preset.
  return item && item->id == id ? item : nullptr;
}

// Adds a non-animating boolean that re-renders on change; the per-kind, jitter and section
// switches are all made here.
OFX::BooleanParamDescriptor* define_switch(OFX::ImageEffectDescriptor& desc, const std::string& id,
                                           const std::string& label, const std::string& long_label, bool on,
                                           OFX::PageParamDescriptor* page) {
  auto* p = desc.defineBooleanParam(id);
  p->setLabels(label, label, long_label);
  p->setDefault(on);
  p->setEvaluateOnChange(true);
  p->setAnimates(false);
  page->addChild(*p);
  return p;
}

// Truncates toward zero for the integer amount parameters: 3.9 becomes 3 and -2.5 becomes -2.
int whole(float value) { return static_cast<int>(value); }

}  // namespace

std::string FilmDamageContext::kind_param(const std::string& kind_name, const char* suffix) {
  // For a kind named Scratch and the suffix "_scale" this gives "filmDamageGroupScratch_scale".
  return "filmDamageGroup" + kind_name + suffix;
}

FilmDamageContext::FilmDamageContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                     std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  // With no instance there is nothing to fetch: every handle stays null and kind_controls_ stays
  // empty.
  if (!owner) return;
  total_amount_ = fetch_param<OFX::DoubleParam>(kTotalAmount);
  period_ = fetch_param<OFX::IntParam>(kPeriod);
  amount_jitter_ = fetch_param<OFX::BooleanParam>(kAmountJitter);
  enabled_ = fetch_param<OFX::BooleanParam>(kFilmDamageEnabled);
  opacity_ = fetch_param<OFX::DoubleParam>(kOpacity);
  chromaticity_ = fetch_param<OFX::DoubleParam>(kChromaticity);
  preset_ = fetch_param<OFX::StrChoiceParam>(kPreset);
  // Kinds that share a name share one map entry and the same identifiers.
  for (const PatchState& kind : repository_kinds()) {
    KindControls& controls = kind_controls_[kind.name];
    controls.amount = fetch_param<OFX::IntParam>(kind_param(kind.name, "_amount"));
    controls.scale = fetch_param<OFX::DoubleParam>(kind_param(kind.name, "_scale"));
    controls.negative_balance = fetch_param<OFX::DoubleParam>(kind_param(kind.name, "_negative_balance"));
    controls.size_balance = fetch_param<OFX::DoubleParam>(kind_param(kind.name, "_size_balance"));
    controls.enabled = fetch_param<OFX::BooleanParam>(kind_param(kind.name, "_enabled"));
  }
  // selector runs before enable_custom_controls, so the enabling reads the value that selector may
  // just have set.
  if (preset_) selector();
  enable_custom_controls();
}

FilmDamageContext::~FilmDamageContext() = default;

void FilmDamageContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  const FilmDamage& defaults = default_state().film_damage;
  auto* page = desc.definePageParam("filmDamageGroup");
  page->setLabels("Film Damage", "Film Damage", "Film Damage");
  page->setHint("Film Damage");
  define_str_choice_param(desc, kPreset, "Profile", "Choose Film Damage Profile", page);
  for (const PatchState& kind : repository_kinds()) {
    const std::string& n = kind.name;
    // The amount is an integer parameter, so its default and limits are truncated by whole.
    define_int_param(desc, kind_param(n, "_amount"), n + " Amount", n + " Amount", page, whole(kind.amount.value),
                     whole(kind.amount.min), whole(kind.amount.max));
    define_double_param(desc, kind_param(n, "_scale"), "Scale", n + " Scale", page, kind.scale.value, kind.scale.min,
                        kind.scale.max, 0.1);
    // Size balance and white-black use a fixed 0 to 100 range rather than the kind's own limits.
    define_double_param(desc, kind_param(n, "_size_balance"), "Size Balance", n + " Size Balance", page,
                        kind.size_balance.value, 0.0, 100.0, 0.1);
    define_double_param(desc, kind_param(n, "_negative_balance"), "White-Black", n + " White-Black", page,
                        kind.negative_balance.value, 0.0, 100.0, 0.1);
    define_switch(desc, kind_param(n, "_enabled"), n + " Enabled", n + " Enabled", kind.enabled, page);
  }
  define_double_param(desc, kTotalAmount, "Total Amount", "Total Amount", page, defaults.total_amount.value,
                      defaults.total_amount.min, defaults.total_amount.max, static_cast<double>(0.1f));
  // The period ranges from 1 to the default State's length.
  define_int_param(desc, kPeriod, "Global Period", "The Frequency of Amount Changing in Frames", page, defaults.period,
                   1, defaults.length);
  define_double_param(desc, kOpacity, "Global Opacity", "Global Opacity", page, defaults.opacity.value, 0.0, 100.0,
                      0.1);
  define_double_param(desc, kChromaticity, "Global Chromaticity", "Global Chromaticity", page,
                      defaults.chromaticity.value, 0.0, 100.0, 0.1);
  define_switch(desc, kAmountJitter, "Amount Jitter", "Amount Jitter Enabled",
                default_enabled(kSectionBit, defaults.amount_jitter), page);
  define_switch(desc, kFilmDamageEnabled, "Enabled", "All Damage Enabled", default_enabled(kSectionBit, defaults.enabled), page);
}

// Without the choice parameter the page counts as custom.
std::string FilmDamageContext::preset_value() const { return preset_ ? preset_->getValue() : kCustomValue; }

void FilmDamageContext::enable_custom_controls() {
  if (!preset_) return;
  // Custom means the value names no preset. Then the preset-driven controls are editable;
  // otherwise they are greyed out. Total amount, amount jitter and the section switch are in
  // neither list and stay editable.
  const bool custom = find_damage_preset(preset_->getValue()) == nullptr;
  for (OFX::ValueParam* p : {static_cast<OFX::ValueParam*>(period_), static_cast<OFX::ValueParam*>(chromaticity_),
                             static_cast<OFX::ValueParam*>(opacity_)}) {
    if (p) p->setEnabled(custom);
  }
  for (auto& [name, c] : kind_controls_) {
    for (OFX::ValueParam* p : {static_cast<OFX::ValueParam*>(c.amount), static_cast<OFX::ValueParam*>(c.scale),
                               static_cast<OFX::ValueParam*>(c.negative_balance),
                               static_cast<OFX::ValueParam*>(c.size_balance), static_cast<OFX::ValueParam*>(c.enabled)}) {
      if (p) p->setEnabled(custom);
    }
  }
}

void FilmDamageContext::selector() {
  // Keys and old options are cleared first, so a repeat call rebuilds the list rather than
  // appending to it.
  preset_->deleteAllKeys();
  if (preset_->getNOptions() > 0) preset_->resetOptions();
  // "Custom" is always offered: without a preset list the page still works by hand.
  preset_->appendOption(kCustomValue, kCustomLabel);
  const auto list = default_preset_list<DamageList>();
  if (!list) {
    // The list is read once per process; its failure is told once, not by every instance.
    static std::once_flag reported;
    std::call_once(reported, [&] {
      OFX::Log::error(true, "FilmDamage::selector: No profile repo found: %s", list.error().message().c_str());
    });
    if (preset_->getValue().empty()) preset_->setValue(kCustomValue);
    return;
  }
  std::string default_id = list->default_id;
  bool first = true;
  for (const auto& item : list->profiles) {
    // Items without an id or a name are skipped and do not count as the first item.
    if (item.id.empty() || item.name.empty()) continue;
    preset_->appendOption(item.id, item.name);
    // With no default in the list, the first usable item becomes the default: for items with ids
    // "", "a" and "b" that is "a".
    if (first && default_id.empty()) default_id = item.id;
    first = false;
    // Only the default item's kind values become the kind parameters' defaults.
    if (item.id != default_id) continue;
    preset_->setDefault(item.id);
    for (const PatchState& kind : item.profile.get_damage_types()) {
      const auto found = kind_controls_.find(kind.name);
      // Kinds of the preset that the patch repository lacks have no controls and are skipped.
      if (found == kind_controls_.end()) continue;
      const KindControls& c = found->second;
      if (c.amount) c.amount->setDefault(whole(kind.amount.value));
      if (c.scale) c.scale->setDefault(kind.scale.value);
      if (c.negative_balance) c.negative_balance->setDefault(kind.negative_balance.value);
      if (c.size_balance) c.size_balance->setDefault(kind.size_balance.value);
      if (c.enabled) c.enabled->setDefault(kind.enabled);
    }
  }
  // A value already set, such as one loaded with a project, is kept; only an empty value is
  // filled.
  if (preset_->getValue().empty()) preset_->setValue(default_id.empty() ? kCustomValue : default_id);
}

State FilmDamageContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Both switches are cleared on the page and in the returned State.
  if (enabled_) enabled_->setValue(false);
  if (amount_jitter_) amount_jitter_->setValue(false);
  state.film_damage.enabled = false;
  state.film_damage.amount_jitter = false;
  return state;
}

State FilmDamageContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // The writes made below come back with a non-user reason and stop here.
  if (args.reason != OFX::eChangeUserEdit) return state;
  enable_custom_controls();
  if (name == kFilmDamageEnabled && enabled_) {
    state.film_damage.enabled = enabled_->getValue();
    // Switched off by the user: the patch textures of every device are given back.
    if (!state.film_damage.enabled) patch_cache_instance().clear();
  }
  // Past this point only an edit of the preset choice does anything.
  if (name != kPreset || !preset_) return state;
  // Unlike in selector, this error is logged on every preset edit while the list is missing.
  if (!general_damage_list()) {
    OFX::Log::error(true, "FilmDamage::changed_param: No profile repo found: %s",
                    default_preset_list<DamageList>().error().message().c_str());
    return state;
  }
  // Copied from the repository: the writes below re-enter this instance on hosts that answer
  // every value the plug-in sets with a nested instance-changed call.
  const auto* item = find_damage_preset(preset_->getValue());
  // Custom or unknown ids leave the page's values as they are.
  if (!item) return state;
  const FilmDamage preset = item->profile;
  if (total_amount_) total_amount_->setValue(preset.total_amount.value);
  if (period_) period_->setValue(preset.period);
  if (chromaticity_) chromaticity_->setValue(preset.chromaticity.value);
  if (opacity_) opacity_->setValue(preset.opacity.value);
  for (const PatchState& kind : preset.get_damage_types()) {
    const auto found = kind_controls_.find(kind.name);
    if (found == kind_controls_.end()) continue;
    const KindControls& c = found->second;
    // Keys are deleted before each value is set, so the preset's value holds at every time instead
    // of an animation curve's.
    if (c.amount) c.amount->deleteAllKeys(), c.amount->setValue(whole(kind.amount.value));
    if (c.scale) c.scale->deleteAllKeys(), c.scale->setValue(kind.scale.value);
    if (c.negative_balance) c.negative_balance->deleteAllKeys(), c.negative_balance->setValue(kind.negative_balance.value);
    if (c.size_balance) c.size_balance->deleteAllKeys(), c.size_balance->setValue(kind.size_balance.value);
    // Switches do not animate, so there are no keys to clear.
    if (c.enabled) c.enabled->setValue(kind.enabled);
  }
  return state;
}

State FilmDamageContext::update_state(State state, const OFX::RenderArguments& args) {
  FilmDamage& damage = state.film_damage;
  // Saved because copying a preset profile over the section replaces available too; it is restored
  // at the end.
  const bool available = damage.available;
  const std::string value = preset_value();
  if (const auto* item = find_damage_preset(value)) {
    // Under a preset the whole section comes from its profile; the global values and switches are
    // still read from the page below.
    damage = item->profile;
  } else {
    // Switching between two unknown ids logs each switch, since only the last one is remembered.
    if (!value.empty() && value != kCustomValue && value != unknown_reported_) {
      // Once per value, not once per frame.
      unknown_reported_ = value;
      OFX::Log::error(true, "FilmDamageContext::update_state: No profile found with id: %s (the values on the page are used)",
                      value.c_str());
    }
    // Per-kind values start from the section's current kinds and take each edited field from the
    // page. A missing handle gives 0 or off, and kinds without controls keep their values.
    const std::vector<PatchState> kinds = damage.get_damage_types();
    for (const PatchState& kind : kinds) {
      const auto found = kind_controls_.find(kind.name);
      if (found == kind_controls_.end()) continue;
      const KindControls& c = found->second;
      PatchState edited = kind;
      edited.amount.value = c.amount ? static_cast<float>(c.amount->getValueAtTime(args.time)) : 0.0f;
      edited.scale.value = c.scale ? static_cast<float>(c.scale->getValueAtTime(args.time)) : 0.0f;
      edited.negative_balance.value =
          c.negative_balance ? static_cast<float>(c.negative_balance->getValueAtTime(args.time)) : 0.0f;
      edited.size_balance.value = c.size_balance ? static_cast<float>(c.size_balance->getValueAtTime(args.time)) : 0.0f;
      edited.enabled = c.enabled ? c.enabled->getValue() : false;
      damage.set_damage_type(edited);
    }
  }
  if (opacity_) damage.opacity.value = static_cast<float>(opacity_->getValueAtTime(args.time));
  if (period_) damage.period = period_->getValueAtTime(args.time);
  if (total_amount_) damage.total_amount.value = static_cast<float>(total_amount_->getValueAtTime(args.time));
  if (chromaticity_) damage.chromaticity.value = static_cast<float>(chromaticity_->getValueAtTime(args.time));
  // A missing section switch leaves the section off; a missing jitter switch keeps the incoming
  // jitter value.
  damage.enabled = enabled_ ? enabled_->getValue() : false;
  if (amount_jitter_) damage.amount_jitter = amount_jitter_->getValue();
  damage.available = available;
  return state;
}

}  // namespace tessaran::ofx
