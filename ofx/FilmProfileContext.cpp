/*
 * Builds the "Film" page and, under a feature bit, the "Film Developer" page, and turns them into
 * the film and developer records of the state. The constructor gathers row handles in table order,
 * film rows first, and takes the two switches from fixed positions in that vector.
 * `update_profile_choices` refills the profile choice from the user's film store, either showing a
 * single placeholder with the download button or keeping the value on a stored profile.
 * `update_state` resolves the chosen film through a memo, then reads every row.
 */
#include "ofx/FilmProfileContext.h"

#include "ofx/support/Log.h"
#include "framework/catalogue/film/ProfileStorage.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"

namespace tessaran::ofx {

namespace {

// Enable bits of the two Enabled rows; `kDeveloperBit` also gates whether the developer page is
// described at all.
constexpr std::uint32_t kFilmBit = 0x8;
constexpr std::uint32_t kDeveloperBit = 0x80000;
// The step is the float 0.1 widened to double, not the double literal 0.1.
constexpr double kDeveloperIncrement = static_cast<double>(0.1f);

// The rows after the profile choice and its button. Push/pull has no record value of its own
// on the panel: 0 within -2..2.
constexpr ParamRow<State> kFilmProfileRows[] = {
    {.kind = ParamKind::Double, .id = "indexISO", .label = "Push/Pull (Ev)", .hint = "Apply Film Pull/Push Correction",
     .increment = 0.01, .real = [](State& s) -> float& { return s.film.iso_index; },
     .limits = [](const State&) { return Limits{0.0, -2.0, 2.0}; }},
    {.kind = ParamKind::Boolean, .id = "profileEnabled", .label = "Enabled",
     .flag = [](State& s) -> bool& { return s.film.enabled; }, .enable_bit = kFilmBit, .animates = false},
};
constexpr std::span<const ParamRow<State>> kFilmProfileTable{kFilmProfileRows};

constexpr ParamRow<State> kDeveloperRows[] = {
    {.kind = ParamKind::Double, .id = "developerContrastGain", .label = "Contrast Boost", .hint = "Contrast Boost",
     .increment = kDeveloperIncrement, .real = [](State& s) -> float& { return s.input.developer.contrast.value; },
     .limits = [](const State& s) { return limits_of(s.input.developer.contrast); }},
    {.kind = ParamKind::Double, .id = "developerContrastBase", .label = "Gamma Correction", .hint = "Gamma Correction",
     .increment = kDeveloperIncrement, .real = [](State& s) -> float& { return s.input.developer.midtone_point.value; },
     .limits = [](const State& s) { return limits_of(s.input.developer.midtone_point); }},
    {.kind = ParamKind::Double, .id = "developerContrastColor", .label = "Color Separation",
     .hint = "Color Separation", .increment = kDeveloperIncrement,
     .real = [](State& s) -> float& { return s.input.developer.color_contrast.value; },
     .limits = [](const State& s) { return limits_of(s.input.developer.color_contrast); }},
    {.kind = ParamKind::Double, .id = "developerColorBoost", .label = "Color Boost", .hint = "Color Boost",
     .increment = kDeveloperIncrement, .real = [](State& s) -> float& { return s.input.developer.color_boost.value; },
     .limits = [](const State& s) { return limits_of(s.input.developer.color_boost); }},
    {.kind = ParamKind::Boolean, .id = "developerEnabled", .label = "Enabled",
     .flag = [](State& s) -> bool& { return s.input.developer.enabled; }, .enable_bit = kDeveloperBit,
     .animates = false},
};
constexpr std::span<const ParamRow<State>> kDeveloperTable{kDeveloperRows};

}  // namespace

FilmProfileContext::FilmProfileContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                       std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  // `handles_` becomes indexISO, profileEnabled, then the five developer rows. The fixed indices
  // used below break if either table is reordered.
  download_ = fetch_checked<OFX::PushButtonParam>(owner, "filmDownloadButton");
  profiles_ = fetch_checked<OFX::StrChoiceParam>(owner, "profileList");
  handles_ = fetch_rows(owner, kFilmProfileTable);
  const RowHandles developer = fetch_rows(owner, kDeveloperTable);
  handles_.insert(handles_.end(), developer.begin(), developer.end());
  // Index 1 is the `profileEnabled` row, and `back()` is `developerEnabled`, the last developer
  // row.
  enabled_ = static_cast<OFX::BooleanParam*>(handles_[1]);
  developer_enabled_ = static_cast<OFX::BooleanParam*>(handles_.back());
  // Fills the choice at time 0; later refreshes use the time of the triggering change.
  if (owner) update_profile_choices(0.0);
}

FilmProfileContext::~FilmProfileContext() = default;

// The Film page, its choice and its button are always described; only the developer page depends
// on the feature mask.
void FilmProfileContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  const State& defaults = default_state();
  auto* page = desc.definePageParam("profilesGroup");
  page->setHint("Tessaran Film Profiles");
  page->setLabels("Film", "Film", "Film");
  auto* list = define_str_choice_param(desc, "profileList", "Profile", "Choose Film Profile", page);
  list->setAnimates(false);
  auto* download = desc.definePushButtonParam("filmDownloadButton");
  download->setLabels("Download Profiles", "Download Profiles", "Download Profiles");
  download->setIsSecret(true);
  page->addChild(*download);
  describe_rows(desc, page, kFilmProfileTable, defaults, feature_mask(), default_enable_mask());

  if (feature_mask() & kDeveloperBit) {
    auto* developer = desc.definePageParam("developerGroup");
    developer->setHint("Film Developer Preparation");
    developer->setLabels("Film Developer", "Developer", "Film Developer Preparation");
    describe_rows(desc, developer, kDeveloperTable, defaults, feature_mask(), default_enable_mask());
  }
}

void FilmProfileContext::update_profile_choices(double time) {
  if (!profiles_) return;
  if (!user()) {
    OFX::Log::error(true, "Profiles db error: user container is null");
    return;
  }
  auto& store = *user()->film_storage();
  const std::vector<std::string> ids = store.get_list();
  // An empty store yields one disabled placeholder option and a visible download button. The
  // function returns before `default_profile_id_` is looked up.
  if (ids.empty()) {
    profiles_->resetOptions();
    profiles_->appendOption(kUpdateProfilesValue, kUpdateProfilesLabel);
    profiles_->setHint("Check updates to download profiles");
    profiles_->setDefault(kUpdateProfilesValue);
    profiles_->setEnabled(false);
    if (download_) download_->setIsSecret(false);
    // An empty store is what a fresh install has until the first download: no error. A store
    // that cannot be read has logged its own error already.
    OFX::Log::print("Profiles db is empty: user container path: %s", user()->film_luts_dir(false).c_str());
    return;
  }
  // The default id is looked up until the store yields it; while the store lacks that profile, it
  // stays empty and is tried again on the next call.
  if (default_profile_id_.empty()) {
    if (const auto record = store.find(kDefaultProfileId, -1)) default_profile_id_ = record->id;
  }
  if (profiles_->getNOptions() > 0) profiles_->resetOptions();
  std::string first_id;
  // Ids the store cannot resolve are skipped; `first_id` is the first resolvable one.
  for (const std::string& id : ids) {
    if (const auto record = store.find(id, -1)) {
      profiles_->appendOption(record->id, record->caption);
      if (first_id.empty()) first_id = record->id;
    }
  }
  // Without the default film a choice starts on the first film: hosts without string choices
  // show an index choice, which has no empty entry and would show that film while none is
  // applied.
  const std::string& start_id = default_profile_id_.empty() ? first_id : default_profile_id_;
  profiles_->setDefault(start_id);
  profiles_->setEnabled(true);

  // An empty value falls back to the start id. The value is then set only if the store still holds
  // that profile with an index of 0 or more; otherwise the choice is left as it was.
  std::string value = profiles_->getValueAtTime(time);
  if (value.empty()) value = start_id;
  if (const auto record = store.find(value, -1); record && store.index_of(*record) >= 0) {
    // Keys are removed first so the value that is set applies at every time.
    profiles_->deleteAllKeys();
    profiles_->setValue(record->id);
  }
  // The button is hidden whenever the store listed any id, even if none of them resolved.
  if (download_) download_->setIsSecret(true);
}

State FilmProfileContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  if (developer_enabled_) developer_enabled_->setValue(false);
  state.film.enabled = false;
  state.input.developer.enabled = false;
  return state;
}

// Every change of the profile choice, whatever its reason, drops its keys and restores the default
// to the default film when one is known.
State FilmProfileContext::changed_param(State state, const OFX::InstanceChangedArgs&, const std::string& name) {
  // The film profile never animates.
  if (name == "profileList" && profiles_) {
    profiles_->deleteAllKeys();
    if (!default_profile_id_.empty()) profiles_->setDefault(default_profile_id_);
  }
  return state;
}

State FilmProfileContext::profiles_updated(State state, const OFX::InstanceChangedArgs& args, const std::string&) {
  update_profile_choices(args.time);
  return state;
}

// The film is resolved through `resolved_` before the rows are read, so the panel's push/pull and
// switches are written after the resolution.
State FilmProfileContext::update_state(State state, const OFX::RenderArguments& args) {
  if (profiles_ && user()) {
    resolved_.resolve_film(state, profiles_->getValueAtTime(args.time), *user());
  }
  std::size_t i = 0;
  // `i` continues from the film rows into the developer rows, matching how `handles_` was filled.
  for (const auto& row : kFilmProfileTable) read_row(row, handles_[i++], state, args.time);
  for (const auto& row : kDeveloperTable) read_row(row, handles_[i++], state, args.time);
  return state;
}

}  // namespace tessaran::ofx
