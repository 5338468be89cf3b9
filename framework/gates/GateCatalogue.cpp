#include "framework/gates/GateCatalogue.h"

#include <array>

namespace tessaran {

namespace {

struct FormatRow {
  const char* id;
  const char* name;
  float aspect;
  float width, height;
  float x0, x1, y0, y1;
  const char* perforation_name;
  const char* perforation_id;
  bool left, right;
  float perforation_exposure;
  const char* sharp_id;
  std::array<float, 4> parameters;  // Neat Normal, Neat Sharp, Neat Rounded, OFF
};

// clang-format off
constexpr FormatRow kFormats[] = {
  {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, 4096, 2254, 780, 3640, 50, 2204,
   "Film Perforations Super 8mm", "film_perforations_super_8mm_133", true, false, 0.0f,
   "film_gate_neat_sharp", {100, 25, 300, 0}},
  {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204,
   "Film Perforation Standard 16mm", "film_perforations_standard_16mm_137", true, true, 0.0f,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  // The Super 16mm entry really carries the Ultra label, the standard id and a capital S.
  {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, 4420, 2254, 580, 4260, 50, 2204,
   "Film Perforation Ultra 16mm", "film_perforations_standard_16mm_166", true, false, 0.0f,
   "film_gate_neat_Sharp", {75, 25, 200, 0}},
  {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, 4096, 2254, 380, 3740, 200, 2050,
   "Film Perforation Ultra 16mm", "film_perforations_ultra_16mm_185", false, true, 0.0f,
   "film_gate_neat_sharp", {50, 25, 200, 0}},
  {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204,
   "Film Perforations Academy Super 35mm", "film_perforations_academy_super_35mm_137", true, true, 1.0f,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f, 4096, 1654, 624, 3490, 36, 1616,
   "Film Perforations Widescreen 35mm", "film_perforations_widescreen_35mm_185", true, true, 1.0f,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f, 8400, 2808, 590, 7800, 50, 2750,
   "Film Perforations Ultra Panavision 65mm", "film_perforations_ultra_panavision_65mm_276", true, true, 1.0f,
   "film_gate_neat_sharp", {0, 25, 75, 250}},
};
// clang-format on

states::PatchState named_state(const char* name, const char* id) {
  states::PatchState state;
  state.name = name;
  state.id = id;
  return state;
}

OverscanBundleDefinition make_format(const FormatRow& row) {
  OverscanBundleDefinition format;
  format.id = row.id;
  format.name = row.name;
  format.availability = {0, 1};
  format.aspect = row.aspect;
  format.geometry.frame_size = math::float2(row.width, row.height);
  format.geometry.top_left = math::float2(row.x0, row.y0);
  format.geometry.bottom_left = math::float2(row.x0, row.y1);
  format.geometry.bottom_right = math::float2(row.x1, row.y1);
  format.geometry.top_right = math::float2(row.x1, row.y0);

  const char* style_names[4] = {"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"};
  const char* style_ids[4] = {"film_gate_neat_normal", row.sharp_id, "film_gate_neat_rounded", "film_gate_empty"};
  for (int i = 0; i < 4; ++i) {
    format.gates.push_back({named_state(style_names[i], style_ids[i]), nullptr, true, true, row.parameters[i]});
  }
  const OverscanPatchDefinition perforation{named_state(row.perforation_name, row.perforation_id), nullptr,
                                            row.left, row.right, 0.0f};
  format.negative_perforation = perforation;
  format.positive_perforation = perforation;
  format.perforation_exposure = row.perforation_exposure;
  return format;
}

}  // namespace

const std::vector<OverscanBundleDefinition>& gate_catalogue() {
  static const std::vector<OverscanBundleDefinition> catalogue = [] {
    std::vector<OverscanBundleDefinition> formats;
    for (const FormatRow& row : kFormats) formats.push_back(make_format(row));
    return formats;
  }();
  return catalogue;
}

}  // namespace tessaran
