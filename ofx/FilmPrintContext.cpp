/*
 * Builds two parameter pages, "Print" and "Color Head", from two row tables and turns their values
 * into `print_options` for each render. The constructor collects one handle per row into a single
 * vector: print rows first, then colour head rows. `double_param` and `update_state` index that
 * vector by walking the tables in the same order. `update_print_choices` rebuilds the print choice
 * from the shared print-film list, which it first refreshes from the user's print store.
 * `changed_param` gangs the three filters and re-enables Target White when the print changes, and
 * `update_state` reads every row and resolves the chosen print.
 */
#include "ofx/FilmPrintContext.h"

#include <algorithm>

#include "ofx/support/Log.h"
#include "framework/catalogue/film/ProfileStorage.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"

namespace tessaran::ofx {

namespace {

// The Print page is described when any bit of this mask is set in the feature mask; the print
// choice, button and hash are then gated separately by `kPrintMediaBit`.
constexpr std::uint32_t kPrintBits = 0x4020;      // print or film breath
constexpr std::uint32_t kPrintMediaBit = 0x40;    // the print choice, Target White, download button
// The Color Head page is described when either bit is set; `kColorHeadBit` is also the enable bit
// of the `colorHeadEnabled` row.
constexpr std::uint32_t kColorHeadBits = 0x4080;  // colour head or film breath
constexpr std::uint32_t kColorHeadBit = 0x80;

// These ids are shared by the colour head rows, the gang rules and the `double_param` lookups, so
// one spelling serves all three.
constexpr const char* kYellow = "slideColorHeadYellow";
constexpr const char* kMagenta = "slideColorHeadMagenta";
constexpr const char* kCyan = "slideColorHeadCyan";

// The "Print" page after its choice, download button and hidden hash.
constexpr ParamRow<State> kPrintRows[] = {
    {.kind = ParamKind::Double, .id = "printIndexISO", .label = "Target White", .hint = "Target White",
     .increment = 0.01, .real = [](State& s) -> float& { return s.print_options.print_media.iso_index; },
     .limits = [](const State&) { return Limits{0.0, -2.0, 2.0}; }, .needs_bit = kPrintMediaBit},
    {.kind = ParamKind::Double, .id = "printCorrectionExposure", .label = "Exposure (Ev)",
     .hint = "Apply film positive slide Exposure correction", .increment = 0.01,
     .real = [](State& s) -> float& { return s.print_options.exposure; },
     .limits = [](const State& s) { return Limits{s.print_options.exposure, -3.0, 3.0}; }},
    {.kind = ParamKind::Double, .id = "printCorrectionContrast", .label = "Tonal Contrast",
     .hint = "Apply film positive slide Contrast correction", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.tonal_contrast.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.tonal_contrast); }},
    {.kind = ParamKind::Double, .id = "printCorrectionColorDensity", .label = "Color Density",
     .hint = "Apply film positive slide Color Density correction", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.color_density.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_density); }},
    {.kind = ParamKind::Double, .id = "printCorrectionSaturation", .label = "Saturation",
     .hint = "Apply film saturation correction", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.saturation.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.saturation); }},
    {.kind = ParamKind::Boolean, .id = "printCorrectionFilmEmulation", .label = "Analogue Range Limiter",
     .flag = [](State& s) -> bool& { return s.print_options.print_film_emulation; }, .animates = false},
    // Its default is the default State's alone: no default-enable bit switches it.
    {.kind = ParamKind::Boolean, .id = "printCorrectionEnabled", .label = "Enabled",
     .flag = [](State& s) -> bool& { return s.print_options.enabled; }, .animates = false},
};

// These rows follow the seven print rows in `handles_`, so `kYellow` sits at index 7, `kMagenta`
// at 8 and `kCyan` at 9.
constexpr ParamRow<State> kColorHeadRows[] = {
    {.kind = ParamKind::Double, .id = kYellow, .label = "Yellow - Blue", .hint = "Apply Yellow Filter",
     .increment = 1.0, .real = [](State& s) -> float& { return s.print_options.color_head.yellow.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_head.yellow); }},
    {.kind = ParamKind::Double, .id = kMagenta, .label = "Magenta - Green", .hint = "Apply Magenta Filter",
     .increment = 1.0, .real = [](State& s) -> float& { return s.print_options.color_head.magenta.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_head.magenta); }},
    {.kind = ParamKind::Double, .id = kCyan, .label = "Cyan - Red", .hint = "Apply Cyan Filter", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.color_head.cyan.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_head.cyan); }},
    {.kind = ParamKind::Boolean, .id = "colorHeadGang", .label = "Gang",
     .flag = [](State& s) -> bool& { return s.print_options.color_head.colors_gang; }, .animates = false},
    {.kind = ParamKind::Double, .id = "colorHeadShadowsHue", .label = "Shadows Tone", .hint = "Shadow Tone",
     .increment = 1.0, .real = [](State& s) -> float& { return s.print_options.toning.shadows.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.toning.shadows); }},
    {.kind = ParamKind::Double, .id = "colorHeadMidtonesHue", .label = "Midtones Tone", .hint = "Midtones Tone",
     .increment = 1.0, .real = [](State& s) -> float& { return s.print_options.toning.midtones.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.toning.midtones); }},
    {.kind = ParamKind::Double, .id = "colorHeadHighlightsHue", .label = "Highlights Tone", .hint = "Highlight Tone",
     .increment = 1.0, .real = [](State& s) -> float& { return s.print_options.toning.highlights.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.toning.highlights); }},
    {.kind = ParamKind::Double, .id = "colorHeadPreserveExposure", .label = "Preserve Exposure",
     .hint = "Preserve Exposure", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.color_head.preserve_exposure.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_head.preserve_exposure); }},
    {.kind = ParamKind::Double, .id = "colorHeadImpact", .label = "Impact", .hint = "CH Impact", .increment = 1.0,
     .real = [](State& s) -> float& { return s.print_options.color_head.blending.opacity.value; },
     .limits = [](const State& s) { return limits_of(s.print_options.color_head.blending.opacity); }},
    // Switches the colour head and its split toning together (update_state writes both).
    {.kind = ParamKind::Boolean, .id = "colorHeadEnabled", .label = "Enabled",
     .flag = [](State& s) -> bool& { return s.print_options.color_head.enabled; }, .enable_bit = kColorHeadBit},
};

// Spans let `describe` split the print table: `first(1)` is Target White alone and `subspan(1)` is
// the rest.
constexpr std::span<const ParamRow<State>> kPrintTable{kPrintRows};
constexpr std::span<const ParamRow<State>> kColorHeadTable{kColorHeadRows};

}  // namespace

FilmPrintContext::FilmPrintContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                   std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  // Every handle fetched here is tested for null before each use elsewhere in the class.
  prints_ = fetch_checked<OFX::StrChoiceParam>(owner, "printProfileList");
  download_ = fetch_checked<OFX::PushButtonParam>(owner, "printDownloadButton");
  // `handles_` holds the print rows, then the colour head rows, each in table order;
  // `double_param` and `update_state` rely on exactly this order.
  handles_ = fetch_rows(owner, kPrintTable);
  const RowHandles head = fetch_rows(owner, kColorHeadTable);
  handles_.insert(handles_.end(), head.begin(), head.end());
  // Must come after the colour head handles are appended, because `double_param` searches
  // `handles_`.
  print_index_ = double_param("printIndexISO");
  emulation_ = fetch_checked<OFX::BooleanParam>(owner, "printCorrectionFilmEmulation");
  print_enabled_ = fetch_checked<OFX::BooleanParam>(owner, "printCorrectionEnabled");
  head_enabled_ = fetch_checked<OFX::BooleanParam>(owner, "colorHeadEnabled");
  gang_ = fetch_checked<OFX::BooleanParam>(owner, "colorHeadGang");
  // With no owner there are no parameters to fill, so the print choice is only built for a live
  // instance.
  if (owner) update_print_choices();
}

FilmPrintContext::~FilmPrintContext() = default;

// Counts rows across both tables in `handles_` order and returns the handle at the matching
// position, or nullptr for an unknown id. The cast is unchecked, so only ids of Double rows may be
// passed. For example, `kMagenta` is found at count 8.
OFX::DoubleParam* FilmPrintContext::double_param(const char* id) const {
  std::size_t i = 0;
  for (const auto& rows : {kPrintTable, kColorHeadTable}) {
    for (const auto& row : rows) {
      if (std::string_view(row.id) == id) return static_cast<OFX::DoubleParam*>(handles_[i]);
      ++i;
    }
  }
  return nullptr;
}

// Defines the controls in this order: the choice, the download button, Target White, the hidden
// hash, then the remaining print rows, then the Color Head page.
void FilmPrintContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  const State& defaults = default_state();
  if (feature_mask() & kPrintBits) {
    auto* page = desc.definePageParam("printCorrectionGroup");
    page->setHint("Print Options");
    page->setLabels("Print", "Print", "Print");
    if (feature_mask() & kPrintMediaBit) {
      auto* list = define_str_choice_param(desc, "printProfileList", "Profile", "Choose Print Profile", page);
      list->setAnimates(false);
      auto* download = desc.definePushButtonParam("printDownloadButton");
      download->setLabels("Download Profiles", "Download Profiles", "Download Profiles");
      download->setIsSecret(true);
      page->addChild(*download);
    }
    // Target White comes between the button and the hidden hash.
    describe_rows(desc, page, kPrintTable.first(1), defaults, feature_mask(), default_enable_mask());
    // The media bit is tested a second time so that the hash lands after Target White.
    if (feature_mask() & kPrintMediaBit) {
      // Kept for projects that carry it; the system neither reads nor writes it.
      auto* hash = desc.defineIntParam("printProfileHash");
      hash->setLabels("Current Print Hash", "Current Print Hash", "Current Print Hash");
      hash->setDefault(0);
      hash->setIsSecret(true);
      hash->setAnimates(false);
      hash->setEvaluateOnChange(true);
      page->addChild(*hash);
    }
    // Describes the print rows from Exposure onward, including the print stage's Enabled row.
    describe_rows(desc, page, kPrintTable.subspan(1), defaults, feature_mask(), default_enable_mask());
  }
  // The Color Head page is defined independently of the Print page; either can exist without the
  // other.
  if (feature_mask() & kColorHeadBits) {
    auto* page = desc.definePageParam("colorHeadGroup");
    page->setHint("YMC Color Head");
    page->setLabels("Color Head", "YMC CH", "Color Head");
    describe_rows(desc, page, kColorHeadTable, defaults, feature_mask(), default_enable_mask());
    // These lines override the labels of descriptors that `describe_rows` has just defined, so
    // they must follow it.
    desc.getParamDescriptor("colorHeadGang")->setLabels("Gang", "Gang", "Gang Filters");
    desc.getParamDescriptor("colorHeadEnabled")->setLabels("Enabled", "Enabled", "Enable Color Head");
  }
}

void FilmPrintContext::update_print_choices() {
  // With no print choice there is nothing to fill, and the shared list is left untouched.
  if (!prints_) return;
  if (!user()) {
    OFX::Log::error(true, "Print Film profiles db error: user container is null");
    return;
  }
  // Both are dereferenced or bound by reference here without a null test; only the user itself is
  // checked above.
  auto& store = *user()->print_storage();
  auto& list = platform::print_profile_list_instance();
  // The store is read before the list is rebuilt; the rebuild replaces the whole list at once,
  // so another instance copying it meanwhile sees the old or the new list, never half of one.
  bool stored = false;
  // An empty store leaves the shared list as it was. Otherwise the list is rebuilt: ids that
  // `store.find` cannot resolve are skipped, and `stored` becomes true only if at least one id
  // resolves.
  if (const std::vector<std::string> ids = store.get_list(); !ids.empty()) {
    platform::PrintProfileItems items;
    platform::make_print_profile_list(items);
    for (const std::string& id : ids) {
      if (const auto record = store.find(id, -1)) {
        platform::add_print_profile_item(items, *record);
        stored = true;
      }
    }
    list.replace(std::move(items));
  }
  // This copy is taken whether or not a rebuild happened, so the choice always mirrors the shared
  // list.
  print_entries_ = list.copy();
  // The download button is hidden once a stored print was added and shown otherwise.
  if (download_) download_->setIsSecret(stored);

  // The current value is read before `resetOptions` so it can be restored from the refilled
  // options.
  const std::string current = prints_->getValue();
  if (prints_->getNOptions() > 0) prints_->resetOptions();
  std::optional<std::size_t> position;
  for (std::size_t i = 0; i < print_entries_.size(); ++i) {
    const auto& entry = print_entries_[i];
    prints_->appendOption(entry.id, entry.label);
    // Only the first entry whose id matches is selected and remembered.
    if (!position && entry.id == current) {
      prints_->setValue(entry.id);
      position = i;
    }
  }
  // Target White is disabled first, so an empty list leaves it disabled.
  if (print_index_) print_index_->setEnabled(false);
  if (print_entries_.empty()) return;
  prints_->setDefault(print_entries_.front().id);
  // Example: if the current value "x" is no longer listed, the first entry becomes the value and
  // `position` becomes 0, so Target White follows that entry's `print_index_enabled`.
  if (!position) {
    prints_->setValue(print_entries_.front().id);
    position = 0;
  }
  if (print_index_) print_index_->setEnabled(print_entries_[*position].print_index_enabled);
}

// Both the switch parameters and the state are cleared, so this call's state and later renders
// agree. Toning is cleared with the colour head because `update_state` ties the two together.
State FilmPrintContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (print_enabled_) print_enabled_->setValue(false);
  if (head_enabled_) head_enabled_->setValue(false);
  state.print_options.enabled = false;
  state.print_options.color_head.enabled = false;
  state.print_options.toning.enabled = false;
  return state;
}

State FilmPrintContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Only the user's own edits: the values this context writes come back as edits of the
  // plug-in and must not gang again.
  if (args.reason != OFX::eChangeUserEdit) return state;
  // Ganging applies only when the Gang parameter exists and is on; with it off, filter edits fall
  // through to the profile check.
  if (gang_ && gang_->getValue()) {
    const auto& head = default_state().print_options.color_head;
    struct Rule {
      const char* edited;
      const char* partners[2];
    };
    constexpr Rule kRules[] = {{kYellow, {kMagenta, kCyan}}, {kMagenta, {kYellow, kCyan}}, {kCyan, {kYellow, kMagenta}}};
    // Turning Gang on resets all three filters to the default State's colour head values, whatever
    // they held before.
    if (name == "colorHeadGang") {
      for (const auto& [id, value] : {std::pair{kYellow, head.yellow.value}, std::pair{kMagenta, head.magenta.value},
                                      std::pair{kCyan, head.cyan.value}}) {
        if (auto* p = double_param(id)) p->setValue(value);
      }
      return state;
    }
    // An edited filter's value at `args.time` is copied to its two partners. For example, setting
    // yellow to 5 sets magenta and cyan to 5. A matching rule returns early, so the profile check
    // below is skipped.
    for (const Rule& rule : kRules) {
      if (name != rule.edited) continue;
      auto* edited = double_param(rule.edited);
      if (!edited) return state;
      const double value = edited->getValueAtTime(args.time);
      for (const char* partner : rule.partners) {
        if (auto* p = double_param(partner)) p->setValue(value);
      }
      return state;
    }
  }
  // Target White is enabled only if the chosen id is in `print_entries_` and that entry allows it.
  // When enabled, it is reset to the default State's `iso_index`; when disabled, its value is left
  // as it was.
  if (name == "printProfileList" && prints_) {
    const std::string id = prints_->getValue();
    OFX::Log::print("Print Film profile[%s] is changed", id.c_str());
    const auto entry = std::find_if(print_entries_.begin(), print_entries_.end(),
                                    [&](const platform::PrintProfileItem& item) { return item.id == id; });
    const bool index_enabled = entry != print_entries_.end() && entry->print_index_enabled;
    if (print_index_) {
      print_index_->setEnabled(index_enabled);
      if (index_enabled) print_index_->setValue(default_state().print_options.print_media.iso_index);
    }
  }
  return state;
}

// Rebuilds the print choice and passes the state through unchanged.
State FilmPrintContext::profiles_updated(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  update_print_choices();
  return state;
}

// Reads each row with its handle; `i` must advance across both tables in the same order as
// `handles_` was filled.
State FilmPrintContext::update_state(State state, const OFX::RenderArguments& args) {
  std::size_t i = 0;
  for (const auto& rows : {kPrintTable, kColorHeadTable}) {
    for (const auto& row : rows) read_row(row, handles_[i++], state, args.time);
  }
  auto& print = state.print_options;
  // When a parameter is missing, the matching stage is forced off rather than left at the incoming
  // state's value.
  if (!emulation_) print.print_film_emulation = false;
  if (!print_enabled_) print.enabled = false;
  // The colour head is on only if its switch exists and is set, and split toning always follows
  // it.
  print.color_head.enabled = head_enabled_ && head_enabled_->getValue();
  print.toning.enabled = print.color_head.enabled;
  // Runs only when both the print choice and the user exist; the call's return value is not used.
  if (prints_ && user()) (void)platform::resolve_print_profile(state, prints_->getValue(), *user());
  return state;
}

}  // namespace tessaran::ofx
