/*
 * Handles the LUT Generator page: a LUT size choice, an Input Transform switch and the Export LUT
 * button. describe defines the three parameters, none of which triggers a re-render. The
 * constructor fetches them, and in the factory's contexts each pointer stays null. At each State
 * refresh, update_state copies the size and the inverted switch into the State's export options.
 */
#include "ofx/ExportContext.h"

#include "framework/states/ChoiceLists.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

namespace {

constexpr const char* kSize = "sizeSelector";
constexpr const char* kDisableInputTransform = "exportDisableInputTransform";
constexpr const char* kExportButton = "exportButton";

}  // namespace

ExportContext::ExportContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                             std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner),
      export_button_(fetch_param<OFX::PushButtonParam>(kExportButton)),
      size_(fetch_param<OFX::ChoiceParam>(kSize)),
      disable_input_transform_(fetch_param<OFX::BooleanParam>(kDisableInputTransform)) {}

void ExportContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("exportGroup");
  page->setHint("LUT Generator Group");
  page->setLabels("LUT Generator", "LUT Generator", "LUT Generator");

  // Neither setting changes a rendered frame: they reach the State at the next refresh, and the
  // export itself refreshes it before writing.
  auto* disable = desc.defineBooleanParam(kDisableInputTransform);
  // The checkbox says "disable", so its default is the inverse of the default State's
  // camera-profile flag: an enabled camera profile leaves the box unchecked.
  disable->setDefault(!default_state().export_options.enabled.camera_profile);
  disable->setLabels("Disable Input Transform", "Disable Input Transform", "Disable Input Transform");
  disable->setEvaluateOnChange(false);
  disable->setAnimates(false);
  page->addChild(*disable);

  // Defaults to the first size whatever the State's own default is.
  auto* size = define_choice_param(desc, kSize, "LUT Size", "LUT Size", page);
  size->setEvaluateOnChange(false);
  size->setAnimates(false);
  // The options come from the list of LUT size names, so option i here matches entry i of the size
  // values that update_state reads.
  for (const std::string& name : states::lut_size_names) size->appendOption(name, name);

  auto* button = desc.definePushButtonParam(kExportButton);
  button->setLabels("Export LUT", "Export LUT", "Export LUT");
  button->setHint("LUT includes all currently enabled plugin settings (except Grain, Bloom, Halation and Vignette "
                  "effects).");
  page->addChild(*button);
}

State ExportContext::changed_param(State state, const OFX::InstanceChangedArgs&, const std::string&) {
  // Edits to these parameters need no reaction; the State is returned as it came in.
  return state;
}

State ExportContext::update_state(State state, const OFX::RenderArguments& args) {
  // Without the parameter (an old project, another edition), index 0 is used.
  int index = size_ ? size_->getValueAtTime(args.time) : 0;
  // An index outside the size list is logged and replaced by 0. With three sizes, for example, an
  // index of 3 or -1 becomes 0, so the lookup below stays in range.
  if (index < 0 || index >= static_cast<int>(states::lut_size_values.size())) {
    OFX::Log::error(true, "ExportContext::update_state: LUT size option %d does not exist; the first is used", index);
    index = 0;
  }
  state.export_options.options.resolution = states::lut_size_values[static_cast<std::size_t>(index)];
  // The inversion here matches describe: a checked box sets camera_profile to false. Without the
  // parameter, the State's existing value is kept.
  if (disable_input_transform_) state.export_options.enabled.camera_profile = !disable_input_transform_->getValue();
  return state;
}

}  // namespace tessaran::ofx
