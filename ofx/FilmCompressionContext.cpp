/*
 * Turns the "Film Compression" page into `state.film_compression` from one row table. describe
 * defines each row on the page, the constructor fetches one handle per row in table order, and
 * update_state reads every row at the render time. The last row is the section switch, which
 * disable clears.
 */
#include "ofx/FilmCompressionContext.h"

namespace tessaran::ofx {

namespace {

using states::FilmCompression;

// The increment is the single-precision 0.1 as the panel has always shown it.
constexpr double kIncrement = static_cast<double>(0.1f);

// Row order is load-bearing: handles_ is indexed like this array, and the constructor takes the
// switch from its last entry.
constexpr ParamRow<FilmCompression> kFilmCompressionRows[] = {
    {.kind = ParamKind::Double, .id = "compressionLevel", .label = "Impact", .hint = "Impact",
     .increment = kIncrement, .real = [](FilmCompression& f) -> float& { return f.impact.value; },
     .limits = [](const FilmCompression& f) { return limits_of(f.impact); }},
    {.kind = ParamKind::Double, .id = "compressionWhitePoint", .label = "White Point", .hint = "White Point",
     .increment = kIncrement, .real = [](FilmCompression& f) -> float& { return f.white_point.value; },
     .limits = [](const FilmCompression& f) { return limits_of(f.white_point); }},
    {.kind = ParamKind::Double, .id = "compressionToneRange", .label = "Tonal Range", .hint = "Tonal Range",
     .increment = kIncrement, .real = [](FilmCompression& f) -> float& { return f.range.value; },
     .limits = [](const FilmCompression& f) { return limits_of(f.range); }},
    {.kind = ParamKind::Double, .id = "compressionPreserveSaturation", .label = "Color Density",
     .hint = "Color Density", .increment = kIncrement,
     .real = [](FilmCompression& f) -> float& { return f.color_density.value; },
     .limits = [](const FilmCompression& f) { return limits_of(f.color_density); }},
    // Its default is the default State's alone: no default-enable bit switches it on.
    {.kind = ParamKind::Boolean, .id = "filmCompressionGroupEnabled", .label = "Enabled",
     .flag = [](FilmCompression& f) -> bool& { return f.enabled; }, .animates = false},
};
constexpr std::span<const ParamRow<FilmCompression>> kFilmCompressionTable{kFilmCompressionRows};

}  // namespace

FilmCompressionContext::FilmCompressionContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                               std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner), handles_(fetch_rows(owner, kFilmCompressionTable)) {
  // back() is the Boolean Enabled row only while that row stays last in the table; moving it would
  // cast another parameter to a BooleanParam.
  enabled_ = static_cast<OFX::BooleanParam*>(handles_.back());
}

void FilmCompressionContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("filmCompressionGroup");
  page->setHint("Film Compression");
  page->setLabels("Film Compression", "Film Compression", "Processing Film Compression");
  describe_rows(desc, page, kFilmCompressionTable, default_state().film_compression, feature_mask(), default_enable_mask());
}

// Clears both the page switch and the returned State, so the change shows and renders at once.
State FilmCompressionContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.film_compression.enabled = false;
  return state;
}

State FilmCompressionContext::update_state(State state, const OFX::RenderArguments& args) {
  // handles_[i] belongs to row i; each read writes that row's field of film_compression at
  // args.time.
  for (std::size_t i = 0; i < kFilmCompressionTable.size(); ++i) read_row(kFilmCompressionTable[i], handles_[i], state.film_compression, args.time);
  // A missing switch parameter keeps the section off.
  if (!enabled_) state.film_compression.enabled = false;
  return state;
}

}  // namespace tessaran::ofx
