/*
 * Builds the Vignette page from a row table plus one two-dimensional centre parameter that the row
 * helpers do not describe, so that parameter is defined and read through the raw OFX suites. The
 * table is split at kBeforePosition, and the centre is defined between the two halves so the page
 * keeps its order. The constructor fetches the row handles in table order, plus the centre's
 * handle. update_state clears the switches, reads each row by its index, then reads the centre at
 * the render time and turns it with vignette_centre. disable clears both the parameter and the
 * State's flag.
 */
#include "ofx/VignetteContext.h"

#include "ofx/api/ofxParam.h"

namespace tessaran::ofx {

namespace {

using states::Vignette;

// The same id is used to define the centre and to fetch it, so the two lookups must keep matching.
constexpr const char* kPosition = "vignettePosition";
constexpr const char* kVignetteEnabled = "vignetteEnabled";

// The page in definition order; the centre (a two-dimensional double) sits between the ratio
// and the mask view and is defined apart.
constexpr ParamRow<Vignette> kVignetteRows[] = {
    {.kind = ParamKind::Double, .id = "vignetteExposure", .label = "Exposure", .hint = "Apply Vignette Exposure",
     .real = [](Vignette& v) -> float& { return v.exposure.value; },
     .limits = [](const Vignette& v) { return limits_of(v.exposure); }},
    {.kind = ParamKind::Double, .id = "vignetteGradientSize", .label = "Size", .hint = "Apply Vignette Size",
     .real = [](Vignette& v) -> float& { return v.gradient.value; },
     .limits = [](const Vignette& v) { return limits_of(v.gradient); }},
    {.kind = ParamKind::Double, .id = "vignetteGradientFeather", .label = "Feather", .hint = "Apply Vignette Feather",
     .real = [](Vignette& v) -> float& { return v.feather.value; },
     .limits = [](const Vignette& v) { return limits_of(v.feather); }},
    {.kind = ParamKind::Boolean, .id = "vignettePositionInteraction", .label = "Interaction",
     .flag = [](Vignette& v) -> bool& { return v.position.in_progress; }, .secret = true},
    {.kind = ParamKind::Double, .id = "vignetteRatio", .label = "Aspect Ratio", .hint = "Apply Vignette Aspect Ratio",
     .real = [](Vignette& v) -> float& { return v.ratio.value; },
     .limits = [](const Vignette& v) { return limits_of(v.ratio); }},
    {.kind = ParamKind::Boolean, .id = "vignetteMaskMode", .label = "Mask Mode",
     .flag = [](Vignette& v) -> bool& { return v.mask_view.mode; }},
    {.kind = ParamKind::Boolean, .id = kVignetteEnabled, .label = "Enabled",
     .flag = [](Vignette& v) -> bool& { return v.enabled; }, .enable_bit = 0x1000, .animates = false},
};
// Rows are addressed by index elsewhere: the constructor takes the last one as the switch, and
// update_state pairs row i with handle i.
constexpr std::span<const ParamRow<Vignette>> kVignetteTable{kVignetteRows};
// first(5) gives exposure, size, feather, interaction and ratio; subspan(5) gives mask mode and
// the switch. A row inserted before the ratio must raise this count, or the centre moves on the
// page.
constexpr std::size_t kBeforePosition = 5;

// Turns any status other than OK into the support library's suite exception, so a failed define or
// read aborts the whole action.
void check(OfxStatus status) {
  if (status != kOfxStatOK) OFX::throwSuiteStatusException(status);
}

void define_position(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page, const Vignette& defaults) {
  OfxParamSetHandle set = nullptr;
  // The parameter set is taken from the descriptor's own effect handle, so the centre joins the
  // same set as the rows.
  check(OFX::Private::gEffectSuite.load()->getParamSet(desc.getImageEffectHandle(), &set));
  OfxPropertySetHandle handle = nullptr;
  check(OFX::Private::gParamSuite.load()->paramDefine(set, kOfxParamTypeDouble2D, kPosition, &handle));
  // Wrapping the raw handle gives access to the label, hint and property calls of the support
  // library.
  OFX::ParamDescriptor param(kPosition, OFX::eDouble2DParam, handle);
  param.setLabel("Center");
  param.setHint("Position of Vignette Center");
  auto& props = param.getPropertySet();
  const double defaults_xy[2] = {defaults.position.coord.x, defaults.position.coord.y};
  // Index 0 is x and index 1 is y. Each gets its default from the State's centre, and a hard range
  // and a display range of -1 to 1.
  for (int i = 0; i < 2; ++i) {
    props.propSetDouble(kOfxParamPropDefault, defaults_xy[i], i);
    props.propSetDouble(kOfxParamPropMin, -1.0, i);
    props.propSetDouble(kOfxParamPropMax, 1.0, i);
    props.propSetDouble(kOfxParamPropDisplayMin, -1.0, i);
    props.propSetDouble(kOfxParamPropDisplayMax, 1.0, i);
  }
  props.propSetDouble(kOfxParamPropIncrement, 0.01);
  // Without a page, the parameter is still defined but is shown on no page.
  if (page) page->addChild(param);
}

OfxParamHandle fetch_position(OFX::ImageEffect* effect) {
  // With no centre parameter, the handle stays null and update_state keeps the State's centre.
  if (!effect || !effect->paramExists(kPosition)) return nullptr;
  // A parameter of another type under this id is logged and treated as absent.
  if (effect->getParamType(kPosition) != OFX::eDouble2DParam) {
    OFX::Log::error(true, "EffectContext: parameter %s is not of the expected kind", kPosition);
    return nullptr;
  }
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  OFX::Private::gParamSuite.load()->paramGetHandle(effect->getParamSetHandle(), kPosition, &handle, &props);
  return handle;
}

}  // namespace

std::pair<float, float> vignette_centre(const State& state, double x, double y) {
  const auto& overscan = state.overscan;
  // Example: horizontal orientation with (0.3, 0.5) gives (0.5, -0.3). If overscan is unavailable,
  // off, or vertical, the point passes through unchanged.
  if (overscan.available && overscan.enabled && overscan.film_orientation == states::kOrientationHorizontal) return {float(y), float(-x)};
  return {float(x), float(y)};
}

VignetteContext::VignetteContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                                 std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner) {
  handles_ = fetch_rows(owner, kVignetteTable);
  // The switch is the table's last row (index 6 of 7), so it must stay last.
  enabled_ = static_cast<OFX::BooleanParam*>(handles_[kVignetteTable.size() - 1]);
  position_ = fetch_position(owner);
}

VignetteContext::~VignetteContext() = default;

void VignetteContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("vignetteGroup");
  page->setHint("Vignette");
  page->setLabels("Vignette", "Vignette", "Vignette");
  const auto& defaults = default_state().vignette_options;
  describe_rows(desc, page, kVignetteTable.first(kBeforePosition), defaults, feature_mask(), default_enable_mask());
  define_position(desc, page, defaults);
  describe_rows(desc, page, kVignetteTable.subspan(kBeforePosition), defaults, feature_mask(), default_enable_mask());
}

State VignetteContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // The State is a copy, so the caller sees the change only through the returned value.
  if (enabled_) enabled_->setValue(false);
  state.vignette_options.enabled = false;
  return state;
}

State VignetteContext::update_state(State state, const OFX::RenderArguments& args) {
  auto& v = state.vignette_options;
  // The switches are off without their parameter; values without one keep what they had.
  v.enabled = false;
  v.mask_view.mode = false;
  v.position.in_progress = false;
  // The handles come from fetch_rows in table order, which keeps handles_[i] paired with row i.
  for (std::size_t i = 0; i < kVignetteTable.size(); ++i) read_row(kVignetteTable[i], handles_[i], v, args.time);
  if (position_) {
    double x = 0.0, y = 0.0;
    // The centre is read at the render time, so a keyframed centre moves. A failing read throws
    // through check.
    check(OFX::Private::gParamSuite.load()->paramGetValueAtTime(position_, args.time, &x, &y));
    // The rotation is applied to the value read from the host, so the State holds the centre in
    // the turned picture's frame.
    const auto [cx, cy] = vignette_centre(state, x, y);
    v.position.coord = {cx, cy};
  }
  return state;
}

}  // namespace tessaran::ofx
