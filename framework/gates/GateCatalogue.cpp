/*
 * Builds the read-only gate catalogue once from the constant format table. Each row of
 * gates::kFormats becomes one bundle record, in table order, whose gate styles and perforation
 * strips point at that format's embedded image sets.
 */
#include "framework/gates/GateCatalogue.h"

#include "framework/gates/GateFormats.h"

namespace tessaran {

namespace {

// Only name and id are set; every other PatchState field keeps its default.
states::PatchState named_state(const char* name, const char* id) {
  states::PatchState state;
  state.name = name;
  state.id = id;
  return state;
}

OverscanBundleDefinition make_format(int index) {
  const gates::FormatRow& row = gates::kFormats[index];
  OverscanBundleDefinition format;
  format.id = row.id;
  format.name = row.name;
  format.availability = {0, 1};
  format.aspect = row.aspect;
  format.geometry.frame_size = math::float2(static_cast<float>(row.width), static_cast<float>(row.height));
  const auto point = [](int x, int y) { return math::float2(static_cast<float>(x), static_cast<float>(y)); };
  format.geometry.top_left = point(row.x0, row.y0);
  format.geometry.bottom_left = point(row.x0, row.y1);
  format.geometry.bottom_right = point(row.x1, row.y1);
  format.geometry.top_right = point(row.x1, row.y0);

  // One entry per style, in kStyleNames order, each marked for both sides and carrying the row's
  // parameter for that style.
  for (int i = 0; i < gates::kStyleCount; ++i) {
    format.gates.push_back({named_state(gates::kStyleNames[i], gates::style_id(row, i)), &gate_image_set(index, i),
                            true, true, row.parameters[static_cast<std::size_t>(i)]});
  }
  // The negative and positive strips share one PatchState and the row's side flags; they differ
  // only in their image set.
  const states::PatchState perforation = named_state(row.perforation_name, row.perforation_id);
  format.negative_perforation = {perforation, &gate_image_set(index, gates::kNegativePerforation), row.left,
                                 row.right, 0.0f};
  format.positive_perforation = {perforation, &gate_image_set(index, gates::kPositivePerforation), row.left,
                                 row.right, 0.0f};
  format.perforation_exposure = row.perforation_exposure;
  return format;
}

}  // namespace

const std::vector<OverscanBundleDefinition>& gate_catalogue() {
  // Built on the first call. C++ initialises the static once even under concurrent calls, and
  // every caller gets the same vector.
  static const std::vector<OverscanBundleDefinition> catalogue = [] {
    std::vector<OverscanBundleDefinition> formats;
    for (int i = 0; i < gates::kFormatCount; ++i) formats.push_back(make_format(i));
    return formats;
  }();
  return catalogue;
}

}  // namespace tessaran
