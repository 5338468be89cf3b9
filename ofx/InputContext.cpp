#include "ofx/InputContext.h"

#include "framework/StreamInput.h"

namespace tessaran::ofx {

namespace {

constexpr std::uint32_t kSpaceBit = 0x2;    // source colour space, exposure, white balance
constexpr std::uint32_t kDefringeBit = 0x4; // chromatic-aberration reduction

// The plain rows of the page; the source choice, the exposure (stored divided by its
// `delim`) and the hidden camera ids are handled beside the table.
constexpr ParamRow<State> kRows[] = {
    {.kind = ParamKind::Double, .id = "inputTemperature", .label = "Temperature Comp.",
     .hint = "Source Temperature Compensation", .increment = 1.0,
     .real = [](State& s) -> float& { return s.input.wb.temperature.value; },
     .limits = [](const State& s) { return limits_of(s.input.wb.temperature); }, .needs_bit = kSpaceBit},
    {.kind = ParamKind::Double, .id = "inputTint", .label = "Tint Comp.", .hint = "Source Tint Compensation",
     .increment = 1.0, .real = [](State& s) -> float& { return s.input.wb.tint.value; },
     .limits = [](const State& s) { return limits_of(s.input.wb.tint); }, .needs_bit = kSpaceBit},
    {.kind = ParamKind::Double, .id = "cameraCAReductionAmount", .label = "Defringe",
     .hint = "Apply Purple Defringe (Chromatic Aberrations Reduction)", .increment = 1.0,
     .real = [](State& s) -> float& { return s.input.ca_reduction.amount.value; },
     .limits = [](const State& s) { return limits_of(s.input.ca_reduction.amount); }, .needs_bit = kDefringeBit},
    {.kind = ParamKind::Double, .id = "cameraCAReductionDetails", .label = "Defringe Radius",
     .hint = "Apply Purple Defringe (Chromatic Aberrations Details)", .increment = 1.0,
     .real = [](State& s) -> float& { return s.input.ca_reduction.details.value; },
     .limits = [](const State& s) { return limits_of(s.input.ca_reduction.details); },
     .needs_bit = kDefringeBit},
    {.kind = ParamKind::Boolean, .id = "inputEnabled", .label = "Defringe Enabled",
     .flag = [](State& s) -> bool& { return s.input.ca_reduction.enabled; }, .enable_bit = kDefringeBit,
     .needs_bit = kDefringeBit, .animates = false},
};
constexpr std::span<const ParamRow<State>> kTable{kRows};

constexpr const char* kCameraIds[] = {"inputVendorId", "inputModelId", "inputFormatId"};

}  // namespace

InputContext::InputContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                           std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      spaces_(std::make_shared<processor::video::StreamInputPlugin>()),
      handles_(fetch_rows(owner, kTable)) {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const std::string_view id = kTable[i].id;
    if (id == "inputEnabled") enabled_ = static_cast<OFX::BooleanParam*>(handles_[i]);
    if (id == "cameraCAReductionAmount") ca_amount_ = static_cast<OFX::DoubleParam*>(handles_[i]);
  }
  exposure_ = fetch_checked<OFX::DoubleParam>(owner, "cameraExposureComp");
  source_ = fetch_checked<OFX::StrChoiceParam>(owner, "inputSource");
  vendor_ = fetch_checked<OFX::ChoiceParam>(owner, "inputVendor");
  model_ = fetch_checked<OFX::ChoiceParam>(owner, "inputModel");
  format_ = fetch_checked<OFX::ChoiceParam>(owner, "inputFormat");
  download_ = fetch_checked<OFX::PushButtonParam>(owner, "cameraDownloadButton");
  vendor_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[0]);
  model_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[1]);
  format_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[2]);
  refresh_camera_choices();
}

InputContext::~InputContext() = default;

void InputContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  const State& defaults = default_state();
  auto* page = desc.definePageParam("inputGroup");
  page->setHint("Input");
  page->setLabels("Input", "Input", "Processing Input Timeline");

  if (feature_mask() & kSpaceBit) {
    auto* source = define_str_choice_param(desc, "inputSource", "Source", "Choose Source Stream", page);
    const states::StreamSpace& fallback = spaces_->default_space;
    for (int i = 0; i < static_cast<int>(spaces_->size()); ++i) {
      const states::StreamSpace entry = spaces_->get(i);
      source->appendOption(entry.id, entry.name);
      if (entry.type == fallback.type && entry.id == fallback.id) source->setDefault(entry.id);
    }
    const auto& exposure = defaults.input.camera.exposure;
    define_double_param(desc, "cameraExposureComp", "Exposure Comp.", "Camera Exposure Compensation", page,
                        exposure.compensation * exposure.delim, exposure.min, exposure.max, 1.0 / exposure.delim,
                        true);
  }
  describe_rows(desc, page, kTable, defaults, feature_mask(), default_enable_mask());

  for (const char* id : kCameraIds) {
    auto* p = desc.defineStringParam(id);
    p->setDefault("");
    p->setAnimates(false);
    p->setIsPersistant(true);
    p->setIsSecret(true);
    page->addChild(*p);
  }
}

states::StreamSpace InputContext::current_space() const {
  const std::string id = source_ ? source_->getValue() : std::string();
  return spaces_->get(spaces_->index_of_id(id));
}

void InputContext::reset_selector(OFX::ChoiceParam* choice, bool enabled) {
  if (!choice) return;
  try {
    choice->resetOptions();
  } catch (const std::exception&) {
  }
  choice->appendOption("Select...", "");
  choice->setDefault(0);
  choice->setEnabled(enabled);
}

void InputContext::refresh_camera_choices() {
  if (!source_ || !vendor_ || !model_ || !format_) return;
  if (current_space().type == states::TSRN_Camera) {
    // Camera vendors, models and profiles are listed from the camera profile store, which
    // this edition does not open; the selectors stay as they are.
    return;
  }
  reset_selector(vendor_, false);
  reset_selector(model_, false);
  reset_selector(format_, false);
  if (download_) download_->setIsSecret(true);
}

State InputContext::disable(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  if (enabled_) enabled_->setValue(false);
  state.input.ca_reduction.enabled = false;
  return state;
}

State InputContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  if (!user() || args.reason != OFX::eChangeUserEdit) return state;
  if (name == "inputSource" && source_) refresh_camera_choices();
  return state;
}

State InputContext::profiles_updated(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  refresh_camera_choices();
  return state;
}

State InputContext::update_state(State state, const OFX::RenderArguments& args) {
  auto& input = state.input;
  for (std::size_t i = 0; i < kTable.size(); ++i) read_row(kTable[i], handles_[i], state, args.time);
  // Without their parameters the defringe is off and at zero, whatever the State held.
  if (!ca_amount_) input.ca_reduction.amount.value = 0.0f;
  if (!enabled_) input.ca_reduction.enabled = false;
  if (exposure_) {
    input.camera.exposure.compensation =
        static_cast<float>(exposure_->getValueAtTime(args.time)) / input.camera.exposure.delim;
  }
  input.space = current_space();
  input.default_space = spaces_->default_space;
  if (input.space.type == states::TSRN_Camera) {
    if (user()) {
      const std::string profile_id = format_id_ ? format_id_->getValue() : std::string();
      if (profile_id.empty()) {
        input.camera.profile.is_exist = false;
        state.film.compression_enabled = true;
      }
      // A chosen camera profile is resolved against the camera store, which comes with the
      // camera profiles; until then the State keeps what it had.
    }
  } else {
    state.film.compression_enabled = true;
  }
  return state;
}

}  // namespace tessaran::ofx
