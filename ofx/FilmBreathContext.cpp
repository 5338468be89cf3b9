/*
 * Builds the "Film Breath" page and turns it into `state.film_breath` from one row table. describe
 * defines the profile choice and then each row. The constructor hands the same table to a Page
 * that fetches the live parameters, changed_param reacts to user edits of the profile, and
 * update_state reads the page at the render time. A missing Enabled parameter keeps the section
 * off.
 */
#include "ofx/FilmBreathContext.h"

namespace tessaran::ofx {

namespace {

using states::FilmBreath;

// Each identifier is used by describe to define a parameter and again to look it up on the
// instance, so both uses must stay identical.
constexpr const char* kFilmBreathSelector = "filmBreathProfileSelector";
constexpr const char* kFilmBreathEnabled = "filmBreathEnabled";

// The page in definition order (the choice comes first and is not a row). The total impact
// stays live under a preset.
constexpr ParamRow<FilmBreath> kFilmBreathRows[] = {
    {.kind = ParamKind::Integer, .id = "filmBreathPeriod", .label = "Period", .hint = "Breath Duration In Frames",
     .limits = [](const FilmBreath& f) { return Limits{static_cast<double>(f.period), 1, 120}; },
     .integer = [](FilmBreath& f) -> std::int32_t& { return f.period; }, .preset_driven = true, .from_preset = true},
    {.kind = ParamKind::Double, .id = "filmBreathExposure", .label = "Exposure", .hint = "Exposure Breath",
     .real = [](FilmBreath& f) -> float& { return f.exposure.impact.value; },
     .limits = [](const FilmBreath& f) { return limits_of(f.exposure.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "filmBreathContrast", .label = "Tonal Contrast", .hint = "Tonal Contrast Breath",
     .real = [](FilmBreath& f) -> float& { return f.contrast.impact.value; },
     .limits = [](const FilmBreath& f) { return limits_of(f.contrast.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "filmBreathColor", .label = "Color", .hint = "Color Breath",
     .real = [](FilmBreath& f) -> float& { return f.color.impact.value; },
     .limits = [](const FilmBreath& f) { return limits_of(f.color.impact); }, .preset_driven = true,
     .from_preset = true},
    {.kind = ParamKind::Double, .id = "filmBreathImpact", .label = "Impact", .hint = "Total Impact Breath",
     .real = [](FilmBreath& f) -> float& { return f.impact.value; },
     .limits = [](const FilmBreath& f) { return limits_of(f.impact); }, .from_preset = true},
    {.kind = ParamKind::Boolean, .id = kFilmBreathEnabled, .label = "Enabled",
     .flag = [](FilmBreath& f) -> bool& { return f.enabled; }, .enable_bit = 0x4000, .animates = false},
};
// The same span goes to describe_rows and to the Page, so definition and lookup walk the rows in
// one order. The Enabled row carries 0x4000, the bit that also makes film_breath available.
constexpr std::span<const ParamRow<FilmBreath>> kFilmBreathTable{kFilmBreathRows};

}  // namespace

FilmBreathContext::FilmBreathContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                     std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      page_(std::make_unique<Page>(owner, kFilmBreathTable, kFilmBreathSelector, "FilmBreath")) {
  // Null when the instance has no such parameter; disable and update_state both check for that.
  enabled_ = page_->param<OFX::BooleanParam>(kFilmBreathEnabled);
  // Options are filled only when the Page found the profile choice.
  if (page_->selector()) page_->fill_selector("selector");
  // Also run here, not only after edits, so the controls' enabled state is right before the first
  // edit.
  page_->enable_custom_controls();
}

FilmBreathContext::~FilmBreathContext() = default;

void FilmBreathContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("filmBreath");
  page->setHint("Film Breath");
  page->setLabels("Film Breath", "Film Breath", "Film Breath");
  // The profile choice is defined before the rows so it heads the page.
  define_str_choice_param(desc, kFilmBreathSelector, "Profile", "Choose Film Breath profile", page);
  describe_rows(desc, page, kFilmBreathTable, default_state().film_breath, feature_mask(), default_enable_mask());
}

// Writes the switch as well as the State, so the page shows the section off and the returned State
// renders it off at once.
State FilmBreathContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.film_breath.enabled = false;
  return state;
}

State FilmBreathContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Only the user's own edits count. Values the plug-in or host set, such as those apply_chosen
  // writes, arrive with another reason and return here unchanged.
  if (args.reason != OFX::eChangeUserEdit) return state;
  page_->enable_custom_controls();
  // The chosen profile is applied only when the edit was to the profile choice itself.
  if (name == kFilmBreathSelector && page_->selector()) page_->apply_chosen();
  return state;
}

State FilmBreathContext::update_state(State state, const OFX::RenderArguments& args) {
  state.film_breath = page_->read(state.film_breath, args.time);
  // Without an Enabled parameter the section is forced off, whatever the page read gave.
  if (!enabled_) state.film_breath.enabled = false;
  return state;
}

}  // namespace tessaran::ofx
