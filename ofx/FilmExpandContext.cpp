/*
 * Turns the "Expand" page into `state.expand`: black and white points, a colour mode choice and
 * the section switch. describe defines the rows, and the constructor fetches one handle per row.
 * update_state reads the numeric and switch rows directly and maps the choice index to a mode
 * value itself.
 */
#include "ofx/FilmExpandContext.h"

#include "framework/states/ChoiceLists.h"

namespace tessaran::ofx {

namespace {

using states::Expand;

// The bit that also makes the expand section available; the Enabled row carries it as its enable
// bit.
constexpr std::uint32_t kExpandBit = 0x10;

// Option order must follow states::expand_mode_values, since update_state picks the mode by the
// same index.
constexpr ChoiceOption kModes[] = {{"Normal", "Normal"}, {"Luma", "Luma"}};

// The choice's index picks the mode value at the same place of the State model's list; the
// row keeps the index, update_state maps it.
constexpr ParamRow<Expand> kFilmExpandRows[] = {
    {.kind = ParamKind::Double, .id = "blackPoint", .label = "Black Point", .hint = "Apply black point correction",
     .increment = 1.0, .real = [](Expand& e) -> float& { return e.blacks.value; },
     .limits = [](const Expand& e) { return limits_of(e.blacks); }},
    {.kind = ParamKind::Double, .id = "whitePoint", .label = "White Point", .hint = "Apply white point correction",
     .increment = 1.0, .real = [](Expand& e) -> float& { return e.whites.value; },
     .limits = [](const Expand& e) { return limits_of(e.whites); }},
    {.kind = ParamKind::Choice, .id = "colorMode", .label = "Color Mode", .hint = "Choose Expanding Color Mode",
     .index = [](Expand& e) -> std::int32_t& { return e.value.mode; }, .options = kModes, .animates = false},
    {.kind = ParamKind::Boolean, .id = "expandEnabled", .label = "Enabled",
     .flag = [](Expand& e) -> bool& { return e.enabled; }, .enable_bit = kExpandBit, .animates = false},
};
constexpr std::span<const ParamRow<Expand>> kFilmExpandTable{kFilmExpandRows};

}  // namespace

FilmExpandContext::FilmExpandContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                     std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner), handles_(fetch_rows(owner, kFilmExpandTable)) {
  // The indices follow the row table: 2 is the mode choice and 3 the switch. Reordering the rows
  // would cast the wrong parameters.
  enabled_ = static_cast<OFX::BooleanParam*>(handles_[3]);
  mode_ = static_cast<OFX::ChoiceParam*>(handles_[2]);
}

void FilmExpandContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  // Not "blurGroup": the blur section's page has that identifier, and an edition with both
  // would define one page twice.
  auto* page = desc.definePageParam("expandGroup");
  page->setHint("Expand");
  page->setLabels("Expand", "Expand", "Expand");
  describe_rows(desc, page, kFilmExpandTable, default_state().expand, feature_mask(), default_enable_mask());
}

State FilmExpandContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Clears the page switch and the returned State together.
  if (enabled_) enabled_->setValue(false);
  state.expand.enabled = false;
  return state;
}

State FilmExpandContext::update_state(State state, const OFX::RenderArguments& args) {
  Expand& expand = state.expand;
  for (std::size_t i = 0; i < kFilmExpandTable.size(); ++i) {
    // The mode row is skipped so its raw index is never stored; the mapping below writes the mode
    // instead.
    if (handles_[i] != mode_) read_row(kFilmExpandTable[i], handles_[i], expand, args.time);
  }
  const auto& values = states::expand_mode_values;
  const int index = mode_ ? mode_->getValue() : 0;
  // The index is clamped into the list: with two values, 5 maps to values[1] and -1 to values[0].
  // Without a mode parameter, index 0 is used.
  expand.value.mode = values[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(values.size()) - 1))];
  // Impact has no row and is set to 1 on every render.
  expand.value.impact = 1.0f;
  return state;
}

}  // namespace tessaran::ofx
