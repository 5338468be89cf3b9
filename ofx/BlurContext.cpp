#include "ofx/BlurContext.h"

#include <array>

namespace tessaran::ofx {

namespace {

using states::Blur;

constexpr std::uint32_t kBlurBit = 0x40000000;

// Page order. The three radii come first, in channel order: the gang works on rows 0 to 2.
constexpr ParamRow<Blur> kBlurRows[] = {
    {.kind = ParamKind::Double, .id = "blurRRadius", .label = "Red Radius", .hint = "Apply Blur Red Channel",
     .increment = 1.0, .real = [](Blur& b) -> float& { return b.red_radius.value; },
     .limits = [](const Blur& b) { return limits_of(b.red_radius); }},
    {.kind = ParamKind::Double, .id = "blurGRadius", .label = "Green Radius", .hint = "Apply Blur Green Channel",
     .increment = 1.0, .real = [](Blur& b) -> float& { return b.green_radius.value; },
     .limits = [](const Blur& b) { return limits_of(b.green_radius); }},
    {.kind = ParamKind::Double, .id = "blurBRadius", .label = "Blue Radius", .hint = "Apply Blur Blue Channel",
     .increment = 1.0, .real = [](Blur& b) -> float& { return b.blue_radius.value; },
     .limits = [](const Blur& b) { return limits_of(b.blue_radius); }},
    {.kind = ParamKind::Boolean, .id = "blurGang", .label = "Gang",
     .flag = [](Blur& b) -> bool& { return b.gang; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = "blurEnabled", .label = "Enabled",
     .flag = [](Blur& b) -> bool& { return b.enabled; }, .animates = false},
    {.kind = ParamKind::Boolean, .id = "blurLegacy", .label = "Legacy",
     .flag = [](Blur& b) -> bool& { return b.legacy; }, .animates = false},
};
constexpr std::span<const ParamRow<Blur>> kBlurTable{kBlurRows};
constexpr std::size_t kRadiusRows = 3;
constexpr std::size_t kGangRow = 3;

}  // namespace

BlurContext::BlurContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                         std::shared_ptr<platform::User> user, OFX::ImageEffect* owner)
    : EffectContext(feature_mask, default_enable_mask, std::move(user), owner), handles_(fetch_rows(owner, kBlurTable)) {}

void BlurContext::describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) {
  auto* page = desc.definePageParam("blurGroup");
  page->setHint("Blur");
  page->setLabels("Blur", "Blur", "Blur");
  // The switch starts on only in a build whose default-enable mask is the blur bit alone; any
  // other mask (the blur bit among others included) leaves it at the State's default.
  Blur defaults = default_state().blur;
  defaults.enabled = defaults.enabled || default_enable_mask() == kBlurBit;
  describe_rows(desc, page, kBlurTable, defaults, feature_mask(), default_enable_mask());
}

State BlurContext::changed_param(State state, const OFX::InstanceChangedArgs& args, const std::string& name) {
  // Only a user's edit moves the gang: the values written below come back as plug-in edits on
  // hosts that answer every write with a nested instance-changed call, and end there.
  if (args.reason != OFX::eChangeUserEdit) return state;
  auto* gang = static_cast<OFX::BooleanParam*>(handles_[kGangRow]);
  std::array<OFX::DoubleParam*, kRadiusRows> radii{};
  for (std::size_t i = 0; i < kRadiusRows; ++i) {
    radii[i] = static_cast<OFX::DoubleParam*>(handles_[i]);
    if (!radii[i]) return state;
  }
  if (!gang || !gang->getValue()) return state;

  std::size_t edited = kRadiusRows;
  for (std::size_t i = 0; i < kRadiusRows; ++i) {
    if (name == kBlurTable[i].id) edited = i;
  }
  if (edited == kRadiusRows) return state;  // switching the gang on does not align the radii
  std::array<double, kRadiusRows> values{};
  for (std::size_t i = 0; i < kRadiusRows; ++i) values[i] = radii[i]->getValueAtTime(args.time);
  // A NaN compares unequal, so a radius that is not a number is overwritten too.
  if (values[0] == values[1] && values[1] == values[2]) return state;
  for (std::size_t i = 0; i < kRadiusRows; ++i) {
    if (i != edited) radii[i]->setValue(values[edited]);
  }
  return state;
}

State BlurContext::update_state(State state, const OFX::RenderArguments& args) {
  for (std::size_t i = 0; i < kBlurTable.size(); ++i) read_row(kBlurTable[i], handles_[i], state.blur, args.time);
  return state;
}

}  // namespace tessaran::ofx
