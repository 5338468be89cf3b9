/*
 * Binds the Input page: the source stream choice, exposure compensation, white balance and
 * defringe rows, and a vendor, model and format cascade for camera sources. Three hidden
 * persistent string parameters keep the chosen ids, and the three visible choices are rebuilt from
 * the user's camera store on every refresh. A user's pick in a choice is turned back into an id by
 * its caption and written to the hidden ids, and then the choices are rebuilt. update_state reads
 * the rows and exposure into `state.input` and sets the current and default spaces. For a camera
 * source it resolves the chosen profile; otherwise it turns film compression on.
 */
#include "ofx/InputContext.h"

#include "framework/StreamInput.h"
#include "ofx/support/Log.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"

namespace tessaran::ofx {

namespace {

constexpr std::uint32_t kSpaceBit = 0x2;    // source colour space, exposure, white balance
constexpr std::uint32_t kDefringeBit = 0x4; // chromatic-aberration reduction

// The plain rows of the page; the source choice, the exposure (stored divided by its
// `delim`) and the hidden camera ids are handled beside the table.
constexpr ParamRow<State> kInputRows[] = {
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
constexpr std::span<const ParamRow<State>> kInputTable{kInputRows};

// Order matters: the constructor takes the vendor, model and format ids from indices 0, 1 and 2.
constexpr const char* kCameraIds[] = {"inputVendorId", "inputModelId", "inputFormatId"};
constexpr const char* kSelectPlaceholder = "Select...";

std::string value_of(const OFX::StringParam* param) { return param ? param->getValue() : std::string(); }

// Rebuilds a selector: option 0 the placeholder, then the items' captions in catalogue order,
// the value on the item whose id is `id` (0 when none is).
template <class Item>
void set_current_selector_id(const std::string& id, OFX::ChoiceParam* choice, const std::vector<Item>& items) {
  if (!choice) return;
  try {
    // A failed reset is ignored and options are appended anyway.
    choice->resetOptions();
  } catch (const std::exception&) {
  }
  choice->appendOption(kSelectPlaceholder, "");
  choice->setDefault(0);
  OFX::Log::print(" *** EffectContext::set_current_selector_id id= %s ", id.c_str());
  bool matched = false;
  int number = 1;
  // Items a and b with id "b" give the options placeholder, a, b, with value 2 and option 0
  // renamed "Deselect"; an id that matches no item leaves value 0 and the placeholder caption.
  for (const Item& item : items) {
    choice->appendOption(item.caption);
    // Only the first item with the id is selected.
    if (!matched && item.id == id) {
      choice->setValue(number);
      matched = true;
    }
    ++number;
  }
  if (!matched) choice->setValue(0);
  choice->setOption(0, matched && !id.empty() ? "Deselect" : kSelectPlaceholder);
}

// The id of the item the selector shows; empty for the placeholder, an absent choice or an
// option no item has as its caption.
template <class Item>
std::string selected_item_id(const OFX::ChoiceParam* choice, const std::vector<Item>& items) {
  if (!choice) return {};
  const int v = choice->getValue();
  // Option 0 is the placeholder and values past the option count are out of range; both mean no
  // item.
  if (v <= 0 || v >= choice->getNOptions()) return {};
  std::string text;
  choice->getOption(v, text);
  // Matching is by caption, so items that share a caption resolve to the first one's id.
  for (const Item& item : items) {
    if (item.caption == text) return item.id;
  }
  return {};
}

template <class Item>
std::string first_id(const std::vector<Item>& items) {
  return items.empty() ? std::string() : items.front().id;
}

}  // namespace

InputContext::InputContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                           std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      spaces_(std::make_shared<processor::video::StreamInputPlugin>()),
      handles_(fetch_rows(owner, kInputTable)) {
  for (std::size_t i = 0; i < kInputTable.size(); ++i) {
    const std::string_view id = kInputTable[i].id;
    if (id == "inputEnabled") enabled_ = static_cast<OFX::BooleanParam*>(handles_[i]);
    if (id == "cameraCAReductionAmount") ca_amount_ = static_cast<OFX::DoubleParam*>(handles_[i]);
  }
  // These handles may be null; the source and exposure exist only with the space bit, and every
  // later use checks them.
  exposure_ = fetch_checked<OFX::DoubleParam>(owner, "cameraExposureComp");
  source_ = fetch_checked<OFX::StrChoiceParam>(owner, "inputSource");
  vendor_ = fetch_checked<OFX::ChoiceParam>(owner, "inputVendor");
  model_ = fetch_checked<OFX::ChoiceParam>(owner, "inputModel");
  format_ = fetch_checked<OFX::ChoiceParam>(owner, "inputFormat");
  download_ = fetch_checked<OFX::PushButtonParam>(owner, "cameraDownloadButton");
  vendor_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[0]);
  model_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[1]);
  format_id_ = fetch_checked<OFX::StringParam>(owner, kCameraIds[2]);
  // The cascade's options come from the store, so each new instance rebuilds them from the saved
  // ids.
  refresh_camera_choices();
}

InputContext::~InputContext() = default;

void InputContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  const State& defaults = default_state();
  auto* page = desc.definePageParam("inputGroup");
  page->setHint("Input");
  page->setLabels("Input", "Input", "Processing Input Timeline");

  // Source and exposure are defined only with the space bit; without it update_state leaves the
  // exposure as the State held it.
  if (feature_mask() & kSpaceBit) {
    auto* source = define_str_choice_param(desc, "inputSource", "Source", "Choose Source Stream", page);
    const states::StreamSpace& fallback = spaces_->default_space;
    for (int i = 0; i < static_cast<int>(spaces_->size()); ++i) {
      const states::StreamSpace entry = spaces_->get(i);
      source->appendOption(entry.id, entry.name);
      // The default is the entry that matches the default space in both type and id.
      if (entry.type == fallback.type && entry.id == fallback.id) source->setDefault(entry.id);
    }
    const auto& exposure = defaults.input.camera.exposure;
    // The panel shows compensation times delim, in steps of 1/delim; with a delim of 10, a
    // compensation of 0.3 shows as 3, and update_state divides it back to 0.3.
    define_double_param(desc, "cameraExposureComp", "Exposure Comp.", "Camera Exposure Compensation", page,
                        exposure.compensation * exposure.delim, exposure.min, exposure.max, 1.0 / exposure.delim,
                        true);
  }
  describe_rows(desc, page, kInputTable, defaults, feature_mask(), default_enable_mask());

  // Hidden, persistent and not animated, these keep the chosen vendor, model and format ids with
  // the project; the visible choices are rebuilt from them.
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
  // Only a camera source shows the cascade; any other source empties and disables the three
  // choices and hides the download button.
  if (current_space().type == states::TSRN_Camera) {
    // Without a user the choices are left as they were.
    if (!user()) return;
    auto& store = *user()->camera_storage();
    const auto vendors = store.get_vendors();
    // The download button shows only while the camera store lists no vendor.
    if (download_) download_->setIsSecret(!vendors.empty());
    const std::string vendor = value_of(vendor_id_), model = value_of(model_id_), profile = value_of(format_id_);
    set_current_selector_id(vendor, vendor_, vendors);
    // The options follow the stored ids, not the choices currently shown.
    set_current_selector_id(model, model_, store.get_models(vendor));
    set_current_selector_id(profile, format_, store.get_profiles(vendor, model, -1));
    vendor_->setEnabled(true);
    // Model opens once a vendor id is stored and Format once a model id is, so a fresh instance
    // has only Vendor editable.
    model_->setEnabled(!vendor.empty());
    format_->setEnabled(!model.empty());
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
  // Both checks come first, so changes made by the host, or any change without a user, leave the
  // page untouched.
  if (!user() || args.reason != OFX::eChangeUserEdit) return state;
  auto& store = *user()->camera_storage();
  if (name == "inputSource" && source_) {
    refresh_camera_choices();
  } else if (name == "inputVendor" && vendor_) {
    // A new vendor resets the chain: the model becomes the vendor's first and the format that
    // model's first profile, each empty when the store lists none.
    const std::string vendor = selected_item_id(vendor_, store.get_vendors());
    if (vendor_id_) {
      vendor_id_->setValue(vendor);
      const std::string model = first_id(store.get_models(vendor));
      if (model_id_) {
        model_id_->setValue(model);
        if (format_id_) format_id_->setValue(first_id(store.get_profiles(vendor, model, -1)));
      }
    }
    refresh_camera_choices();
  } else if (name == "inputModel" && model_) {
    // The vendor comes from the stored id; only the model and format change.
    const std::string vendor = value_of(vendor_id_);
    const std::string model = selected_item_id(model_, store.get_models(vendor));
    if (model_id_) {
      model_id_->setValue(model);
      if (format_id_) format_id_->setValue(first_id(store.get_profiles(vendor, model, -1)));
    }
    refresh_camera_choices();
  } else if (name == "inputFormat" && format_) {
    const std::string profile =
        selected_item_id(format_, store.get_profiles(value_of(vendor_id_), value_of(model_id_), -1));
    if (format_id_) format_id_->setValue(profile);
    // Each branch ends in a rebuild, so the choices show the ids just stored.
    refresh_camera_choices();
  }
  return state;
}

// Rebuilds the choices from the store's current lists, keeping the same stored ids.
State InputContext::profiles_updated(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  refresh_camera_choices();
  return state;
}

State InputContext::update_state(State state, const OFX::RenderArguments& args) {
  auto& input = state.input;
  // Unlike the grain page, the switch row is read here along with the others.
  for (std::size_t i = 0; i < kInputTable.size(); ++i) read_row(kInputTable[i], handles_[i], state, args.time);
  // Without their parameters the defringe is off and at zero, whatever the State held.
  if (!ca_amount_) input.ca_reduction.amount.value = 0.0f;
  if (!enabled_) input.ca_reduction.enabled = false;
  if (exposure_) {
    input.camera.exposure.compensation =
        static_cast<float>(exposure_->getValueAtTime(args.time)) / input.camera.exposure.delim;
  }
  input.space = current_space();
  input.default_space = spaces_->default_space;
  // A camera source without a user keeps whatever profile fields the State held.
  if (input.space.type == states::TSRN_Camera) {
    if (user()) {
      const std::string profile_id = format_id_ ? format_id_->getValue() : std::string();
      // With no profile chosen, the camera profile is marked absent and film compression is turned
      // on.
      if (profile_id.empty()) {
        input.camera.profile.is_exist = false;
        state.film.compression_enabled = true;
      } else {
        // A profile the store cannot find names no file (the stage passes) rather than
        // keeping the file of the one chosen before.
        resolved_camera_.resolve_camera(state, profile_id, *user());
      }
    }
  } else {
    // Every non-camera source turns film compression on; for a camera source with a profile, the
    // flag is left to resolve_camera and the incoming State.
    state.film.compression_enabled = true;
  }
  return state;
}

}  // namespace tessaran::ofx
