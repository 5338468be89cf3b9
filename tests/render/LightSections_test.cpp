// The Halation, Bloom, Film Breath, Gate Weave and Vignette sections of the full edition
// through the test host: preset selectors, the rules between parameters, the State each frame
// is rendered with (read from the state-probe module of the same edition), and whole renders.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "framework/states/ProfileList.h"
#include "framework/states/StateJson.h"
#include "ofx/VignetteContext.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;
using nlohmann::json;
namespace st = tessaran::states;

// Every preset choice of this file goes through here: by id, whichever way the host holds
// string choices.
void choose_preset(ofxhost::Instance& instance, const std::string& selector, const std::string& id) {
  ASSERT_EQ(choose(instance, selector, id), kOfxStatOK) << selector << " " << id;
}

double number(ofxhost::Instance& instance, const std::string& name) { return std::stod(param_text(instance, name)); }

template <class List>
List read_bundled_list(const std::string& file) {
  List list;
  const std::string path = full_bundle_path() + "/Contents/Resources/profiles/" + file;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  EXPECT_FALSE(st::read_profile_list(list, in, path));
  return list;
}

// A preset page: its selector and list, which parameters a preset drives (greyed out under a
// preset), the one that stays live, and each parameter's value in a preset's record.
struct PresetPageCase {
  const char* section;
  const char* selector;
  std::vector<std::string> ids;         // the preset-driven parameters
  const char* live;                     // editable under a preset, set by choosing one
  std::function<json(const json&)> ids_to_values;  // the record (as JSON) -> the values of ids + live
  std::function<std::vector<std::pair<std::string, json>>()> presets;  // id -> record as JSON
  const char* default_id;
};

template <class List>
std::vector<std::pair<std::string, json>> presets_of(const std::string& file, std::string* default_id = nullptr) {
  const List list = read_bundled_list<List>(file);
  std::vector<std::pair<std::string, json>> out;
  for (const auto& item : list.profiles) {
    std::ostringstream os;
    tessaran::State state;  // the record as the State's JSON writes it
    if constexpr (std::is_same_v<List, st::HalationProfileList>) state.halation_options = item.profile;
    if constexpr (std::is_same_v<List, st::BloomProfileList>) state.bloom_options = item.profile;
    if constexpr (std::is_same_v<List, st::FilmBreathProfileList>) state.film_breath = item.profile;
    if constexpr (std::is_same_v<List, st::GateWeaveProfileList>) state.gate_weave = item.profile;
    (void)tessaran::write_state_json(state, os);
    out.emplace_back(item.id, json::parse(os.str())["state"]);
  }
  if (default_id) *default_id = list.default_id;
  return out;
}

double value_of(const json& v) { return v.contains("upper_value") ? v["upper_value"].get<double>() : v["value"].get<double>(); }

const std::vector<PresetPageCase>& preset_pages() {
  static const std::vector<PresetPageCase> kCases = {
      {"halation_options", "halationProfileSelector",
       {"halationExposureThresholdLow", "halationExposureThresholdHigh", "halationDiffusion", "halationHue",
        "halationEdgeBlending", "halationSaveLights", "halationOpacity", "halationDefringe"},
       "halationPower",
       [](const json& h) {
         return json{value_of(h["exposure"]["low"]), value_of(h["exposure"]["high"]), value_of(h["local_diffusion"]),
                     value_of(h["hue"]),  value_of(h["smoothness"]), value_of(h["global_diffusion"]),
                     value_of(h["opacity"]), value_of(h["blue_compensation"]), value_of(h["power"])};
       },
       [] { return presets_of<st::HalationProfileList>("halation/index_film.json"); }, "classic"},
      {"bloom_options", "bloomProfileSelector",
       {"bloomHighlightsThreshold", "bloomFalloff", "bloomImpact", "bloomDetails", "bloomDiffusionDepth",
        "bloomLightsMaskLevel", "bloomSaturation"},
       "bloomAmplifyBrightness",
       [](const json& b) {
         return json{value_of(b["bloom"]["thresholds"]), value_of(b["falloff"]), value_of(b["impact"]),
                     value_of(b["edges_mask"]["details_radius"]), value_of(b["bloom"]["diffusion_amount"]),
                     value_of(b["lights_mask_level"]), value_of(b["saturation"]),
                     value_of(b["bloom"]["brightness_amplify"])};
       },
       [] { return presets_of<st::BloomProfileList>("bloom/index_film.json"); }, "classic"},
      {"film_breath", "filmBreathProfileSelector",
       {"filmBreathPeriod", "filmBreathExposure", "filmBreathContrast", "filmBreathColor"},
       "filmBreathImpact",
       [](const json& f) {
         return json{f["period"].get<double>(), value_of(f["exposure"]["impact"]), value_of(f["contrast"]["impact"]),
                     value_of(f["color"]["impact"]), value_of(f["impact"])};
       },
       [] { return presets_of<st::FilmBreathProfileList>("film_breath/index_film.json"); }, "print"},
      {"gate_weave", "gateWeaveProfileSelector",
       {"gateWeavePeriod", "gateWeaveOffset_x", "gateWeaveOffset_y", "gateWeaveRotate"},
       "gateWeaveImpact",
       [](const json& g) {
         return json{g["period"].get<double>(), value_of(g["translate_curve_x"]["impact"]),
                     value_of(g["translate_curve_y"]["impact"]), value_of(g["rotate"]["impact"]),
                     value_of(g["impact"])};
       },
       [] { return presets_of<st::GateWeaveProfileList>("gate_weave/index_film.json"); }, "projector"},
  };
  return kCases;
}

std::unique_ptr<ofxhost::Instance> light_instance() { return make_instance(plugin_at(full_bundle_path())); }

TEST(LightPresets, NewInstancesOfferEveryPresetStartOnTheDefaultAndGreyTheDrivenValues) {
  for (const auto& page : preset_pages()) {
    SCOPED_TRACE(page.selector);
    const auto presets = page.presets();
    auto instance = light_instance();
    const auto values = str_choice_values(*instance, page.selector);
    ASSERT_EQ(values.size(), presets.size() + 1);
    EXPECT_EQ(values[0], "custom");
    for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_EQ(values[i + 1], presets[i].first);
    EXPECT_EQ(chosen(*instance, page.selector), page.default_id);
    for (const auto& id : page.ids) EXPECT_FALSE(param_enabled(*instance, id)) << id;
    EXPECT_TRUE(param_enabled(*instance, page.live));
    // The default preset's values are the parameters' values.
    const json* defaults = nullptr;
    for (const auto& [id, record] : presets)
      if (id == page.default_id) defaults = &record;
    ASSERT_NE(defaults, nullptr);
    const json expected = page.ids_to_values((*defaults)[page.section]);
    for (std::size_t i = 0; i < page.ids.size(); ++i)
      EXPECT_FLOAT_EQ(number(*instance, page.ids[i]), expected[i].get<double>()) << page.ids[i];
  }
}

TEST(LightPresets, ChoosingAPresetCopiesItsValuesAndCustomFreesThem) {
  for (const auto& page : preset_pages()) {
    SCOPED_TRACE(page.selector);
    auto instance = light_instance();
    for (const auto& [id, record] : page.presets()) {
      SCOPED_TRACE(id);
      choose_preset(*instance, page.selector, id);
      const json expected = page.ids_to_values(record[page.section]);
      for (std::size_t i = 0; i < page.ids.size(); ++i)
        EXPECT_FLOAT_EQ(number(*instance, page.ids[i]), expected[i].get<double>()) << page.ids[i];
      EXPECT_FLOAT_EQ(number(*instance, page.live), expected[page.ids.size()].get<double>());
      for (const auto& driven : page.ids) EXPECT_FALSE(param_enabled(*instance, driven)) << driven;
    }
    choose_preset(*instance, page.selector, "custom");
    for (const auto& driven : page.ids) EXPECT_TRUE(param_enabled(*instance, driven)) << driven;
  }
}

TEST(HalationPage, SourceLimiterAndBackgroundGainPushAndPullEachOther) {
  auto instance = light_instance();
  choose_preset(*instance, "halationProfileSelector", "custom");
  ASSERT_EQ(instance->set_param("halationExposureThresholdHigh", "60"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("halationExposureThresholdLow", "75"), kOfxStatOK);
  EXPECT_EQ(number(*instance, "halationExposureThresholdHigh"), 75);  // pushed up
  ASSERT_EQ(instance->set_param("halationExposureThresholdHigh", "20"), kOfxStatOK);
  EXPECT_EQ(number(*instance, "halationExposureThresholdLow"), 20);  // pulled down
  ASSERT_EQ(instance->set_param("halationExposureThresholdLow", "5"), kOfxStatOK);
  EXPECT_EQ(number(*instance, "halationExposureThresholdHigh"), 20);  // in order: left alone
}

// Blue compensation belongs to feature bit 0x400: without it (halation and output alone) the
// value is hidden, defaults to 0 and never reaches the render. The module has no preset lists,
// so the page edits by hand.
TEST(HalationPage, BlueCompensationIsHiddenWithoutItsFeatureBit) {
  setenv("TESSARAN_TEST_FEATURE_MASK", "0x10200", 1);
  ofxhost::Plugin& masked = plugin_at(masked_features_bundle_path());
  unsetenv("TESSARAN_TEST_FEATURE_MASK");
  OfxStatus status = kOfxStatFailed;
  const ofxhost::Param* defringe =
      masked.context_descriptor(kOfxImageEffectContextFilter, &status)->params().find("halationDefringe");
  ASSERT_EQ(status, kOfxStatOK);
  ASSERT_NE(defringe, nullptr);
  EXPECT_EQ(defringe->props().get_int(kOfxParamPropSecret), 1);
  EXPECT_EQ(defringe->props().get_double(kOfxParamPropDefault), 0.0);

  auto instance = make_instance(masked);
  EXPECT_EQ(chosen(*instance, "halationProfileSelector"), "custom");
  ASSERT_EQ(param_text(*instance, "halationEnabled"), "true");  // every section on by default here
  FloatImage source = ramp_frame(64, 40);
  for (int y = 15; y < 25; ++y)
    for (int x = 25; x < 40; ++x) {
      float* p = source.pixel(x, y);
      p[0] = 1.0f, p[1] = 0.9f, p[2] = 0.6f;
    }
  const Rendered plain = render(*instance, source, false);
  ASSERT_EQ(instance->set_param("halationDefringe", "100"), kOfxStatOK);
  const Rendered hidden = render(*instance, source, false);
  ASSERT_EQ(plain.status, kOfxStatOK);
  ASSERT_EQ(hidden.status, kOfxStatOK);
  EXPECT_GT(changed_pixels(plain.image, source, 1e-4f), 0u);
  EXPECT_EQ(hidden.image.pixels, plain.image.pixels);
}

TEST(LightPages, MaskViewsAreEditableOnlyWhileTheirSectionIsOn) {
  auto instance = light_instance();
  for (auto [enabled, mask] : {std::pair{"halationEnabled", "halationMaskMode"},
                               std::pair{"bloomCorrectionEnabled", "bloomMaskMode"}}) {
    EXPECT_FALSE(param_enabled(*instance, mask)) << mask;
    ASSERT_EQ(instance->set_param(enabled, "true"), kOfxStatOK);
    EXPECT_TRUE(param_enabled(*instance, mask)) << mask;
    ASSERT_EQ(instance->set_param(enabled, "false"), kOfxStatOK);
    EXPECT_FALSE(param_enabled(*instance, mask)) << mask;
  }
}

// ---------------------------------------------------------------- the State of a frame

json render_state(ofxhost::Instance& instance) {
  const FloatImage source = ramp_frame(32, 24);
  EXPECT_EQ(render(instance, source, false).status, kOfxStatOK);
  return last_frame_state();
}

std::unique_ptr<ofxhost::Instance> probe_instance() { return make_instance(plugin_at(state_probe_bundle_path())); }

// Under a preset the section's record is the preset's, whatever the driven parameters say;
// the live value, the switch and the available flag of the build come from outside it.
TEST(LightState, PresetsDriveTheirRecordsWithTheLiveValueKept) {
  for (const auto& page : preset_pages()) {
    SCOPED_TRACE(page.selector);
    auto instance = probe_instance();
    const auto presets = page.presets();
    const auto& [id, record] = presets.back();
    choose_preset(*instance, page.selector, id);
    // Edits the host makes to the greyed values do not reach the State...
    for (const auto& driven : page.ids) ASSERT_EQ(instance->set_param(driven, "1", kOfxChangePluginEdited), kOfxStatOK);
    // ...the live one does.
    ASSERT_EQ(instance->set_param(page.live, "33"), kOfxStatOK);
    const json state = render_state(*instance);
    ASSERT_FALSE(state.is_null());
    const json got = page.ids_to_values(state["state"][page.section]);
    const json want = page.ids_to_values(record[page.section]);
    for (std::size_t i = 0; i < page.ids.size(); ++i) EXPECT_FLOAT_EQ(got[i].get<double>(), want[i].get<double>()) << page.ids[i];
    EXPECT_FLOAT_EQ(got[page.ids.size()].get<double>(), 33.0);
    // The presets carry their section switched on; the page's switch (off) decides.
    EXPECT_EQ(state["state"][page.section]["enabled"], false);
    const std::string section = page.section;
    const std::string flag = section == "halation_options" ? "halation" : section == "bloom_options" ? "bloom" : section;
    EXPECT_EQ(state["available"][flag], true) << flag;

    // "custom": the values on the page.
    choose_preset(*instance, page.selector, "custom");
    const json custom = page.ids_to_values(render_state(*instance)["state"][page.section]);
    for (std::size_t i = 0; i < page.ids.size(); ++i) EXPECT_FLOAT_EQ(custom[i].get<double>(), 1.0) << page.ids[i];
  }
}

TEST(LightState, GateWeaveMovesOnlyWhileOnAndImpactScalesIt) {
  auto instance = probe_instance();
  choose_preset(*instance, "gateWeaveProfileSelector", "worn");
  json state = render_state(*instance);
  EXPECT_EQ(state["gate_weave_frame"]["translate_x"], 0.0);
  EXPECT_EQ(state["gate_weave_frame"]["scale"], 1.0);
  ASSERT_EQ(instance->set_param("gateWeaveEnabled", "true"), kOfxStatOK);
  double moved = 0.0;
  for (int frame = 0; frame < 6; ++frame) {
    state = render_state(*instance);
    moved = std::max(moved, std::fabs(state["gate_weave_frame"]["translate_x"].get<double>()));
  }
  EXPECT_GT(moved, 0.0);
  EXPECT_LT(state["gate_weave_frame"]["scale"].get<double>(), 1.0);  // auto zoom of the preset
  ASSERT_EQ(instance->set_param("gateWeaveImpact", "0"), kOfxStatOK);
  state = render_state(*instance);
  EXPECT_EQ(state["gate_weave_frame"]["translate_x"], 0.0);
  EXPECT_EQ(state["gate_weave_frame"]["angle"], 0.0);
}

TEST(LightState, VignetteValuesAndCentreReachTheState) {
  auto instance = probe_instance();
  ASSERT_EQ(instance->set_param("vignettePosition", "0.5,0.25"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteGradientSize", "30"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteGradientFeather", "20"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteRatio", "-40"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteExposure", "-1.5"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteMaskMode", "true"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("vignetteEnabled", "true"), kOfxStatOK);
  const json v = render_state(*instance)["state"]["vignette_options"];
  EXPECT_FLOAT_EQ(v["position"]["coord"]["value0"].get<double>(), 0.5);
  EXPECT_FLOAT_EQ(v["position"]["coord"]["value1"].get<double>(), 0.25);
  EXPECT_FLOAT_EQ(v["gradient"]["value"].get<double>(), 30);
  EXPECT_FLOAT_EQ(v["ratio"]["value"].get<double>(), -40);
  EXPECT_FLOAT_EQ(v["exposure"]["value"].get<double>(), -1.5);
  EXPECT_EQ(v["mask_view"]["mode"], true);
  EXPECT_EQ(v["enabled"], true);
}

// Over a horizontal film gate the picture lies turned a quarter, and so does the centre.
TEST(LightState, VignetteCentreTurnsWithAHorizontalGate) {
  tessaran::State state;
  state.overscan.available = true;
  state.overscan.enabled = true;
  state.overscan.film_orientation = st::kOrientationHorizontal;
  EXPECT_EQ(tessaran::ofx::vignette_centre(state, 0.5, 0.25), (std::pair{0.25f, -0.5f}));
  state.overscan.film_orientation = st::kOrientationVertical;
  EXPECT_EQ(tessaran::ofx::vignette_centre(state, 0.5, 0.25), (std::pair{0.5f, 0.25f}));
  state.overscan.film_orientation = st::kOrientationHorizontal;
  state.overscan.enabled = false;
  EXPECT_EQ(tessaran::ofx::vignette_centre(state, 0.5, 0.25), (std::pair{0.5f, 0.25f}));
  state.overscan.enabled = true;
  state.overscan.available = false;
  EXPECT_EQ(tessaran::ofx::vignette_centre(state, 0.5, 0.25), (std::pair{0.5f, 0.25f}));
}

// ---------------------------------------------------------------- renders

// Lights at the top of the range. The full edition's film, print and expand records are on by
// default and have no page yet, so its colour transforms run with every tool off and would
// clip values above 1: the frame stays within 0..1.
FloatImage lit_frame(int w, int h) {
  FloatImage image = ramp_frame(w, h);
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = w / 3; x < w / 2; ++x) {
      float* p = image.pixel(x, y);
      p[0] = 1.0f, p[1] = 0.95f, p[2] = 0.9f;
    }
  return image;
}

TEST(LightRenders, EverySectionOffIsBitExactAndEachOneOnChangesTheFrame) {
  const FloatImage source = lit_frame(96, 64);
  auto instance = light_instance();
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  for (bool opencl : {true, false}) {
    const Rendered off = render(*instance, source, opencl);
    ASSERT_EQ(off.status, kOfxStatOK);
    EXPECT_EQ(off.image.pixels, source.pixels) << opencl;
  }
  for (const char* section : {"halationEnabled", "bloomCorrectionEnabled", "vignetteEnabled", "gateWeaveEnabled"}) {
    SCOPED_TRACE(section);
    ASSERT_EQ(instance->set_param(section, "true"), kOfxStatOK);
    const Rendered on = render(*instance, source, false);
    ASSERT_EQ(on.status, kOfxStatOK);
    EXPECT_TRUE(all_finite(on.image));
    EXPECT_GT(changed_pixels(on.image, source, 1e-4f), 0u);
    ASSERT_EQ(instance->set_param(section, "false"), kOfxStatOK);
    const Rendered off = render(*instance, source, false);
    ASSERT_EQ(off.status, kOfxStatOK);
    EXPECT_EQ(off.image.pixels, source.pixels);
  }
}

// Film breath flickers the print. Hosts render one frame after each edit, so that frame must
// already breathe: the one on which breath is switched on with every other tool off (print,
// colour head and grain included, so nothing stepped the breath before), and the one after its
// amplitudes or period change. Each is compared with the chain at rest (breath on at impact 0:
// the same stages with neutral values). The frames after it keep moving, and switching breath
// off gives the source bit for bit.
TEST(LightRenders, FilmBreathShowsOnTheFrameItIsSwitchedOnOrEditedAndOffIsBitExact) {
  const FloatImage source = lit_frame(96, 64);
  const auto breathing_instance = [](const char* impact) {
    auto instance = light_instance();
    EXPECT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
    EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
    EXPECT_EQ(instance->set_param("filmBreathImpact", impact), kOfxStatOK);
    return instance;
  };
  auto still = breathing_instance("0");
  ASSERT_EQ(still->set_param("filmBreathEnabled", "true"), kOfxStatOK);
  const Rendered rest = render(*still, source, false);
  ASSERT_EQ(rest.status, kOfxStatOK);

  using Edits = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Edits before;  // made before breath is switched on (the preset choice by id)
    Edits after;   // made after two frames with breath on
  };
  const Case cases[] = {
      {"switched on at the default preset", {}, {}},
      {"switched on, colour only",
       {{"filmBreathProfileSelector", "custom"}, {"filmBreathExposure", "0"}, {"filmBreathContrast", "0"}}, {}},
      {"exposure amplitude edited", {{"filmBreathProfileSelector", "custom"}}, {{"filmBreathExposure", "40"}}},
      {"period edited", {{"filmBreathProfileSelector", "custom"}}, {{"filmBreathPeriod", "5"}}},
      {"preset chosen", {{"filmBreathProfileSelector", "custom"}}, {{"filmBreathProfileSelector", "unstable"}}},
  };
  const auto apply = [](ofxhost::Instance& instance, const Edits& edits) {
    for (const auto& [name, value] : edits) {
      if (name == "filmBreathProfileSelector") choose_preset(instance, name, value);
      else ASSERT_EQ(instance.set_param(name, value), kOfxStatOK) << name;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = breathing_instance("100");
    apply(*instance, c.before);
    ASSERT_EQ(instance->set_param("filmBreathEnabled", "true"), kOfxStatOK);
    double time = 0.0;
    if (!c.after.empty()) {
      for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(render(*instance, source, false, {.time = time++}).status, kOfxStatOK);
      apply(*instance, c.after);
    }
    std::vector<FloatImage> frames;
    for (int frame = 0; frame < 6; ++frame) {
      const Rendered on = render(*instance, source, frame % 2 == 1, {.time = time++});
      ASSERT_EQ(on.status, kOfxStatOK);
      EXPECT_TRUE(all_finite(on.image));
      // Breath moves the picture's tones, never its alpha.
      EXPECT_EQ(max_alpha_difference(on.image, source), 0.0f) << frame;
      frames.push_back(on.image);
    }
    EXPECT_GT(max_colour_difference(frames.front(), rest.image), 1e-4f) << "the first frame after the edit is at rest";
    std::size_t moving = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_GT(max_colour_difference(frames[i], rest.image), 1e-4f) << i;
      if (max_colour_difference(frames[i], frames[i - 1]) > 1e-5f) ++moving;
    }
    EXPECT_EQ(moving, frames.size() - 1);

    ASSERT_EQ(instance->set_param("filmBreathEnabled", "false"), kOfxStatOK);
    for (bool opencl : {true, false}) {
      const Rendered off = render(*instance, source, opencl, {.time = time++});
      ASSERT_EQ(off.status, kOfxStatOK);
      EXPECT_EQ(off.image.pixels, source.pixels) << opencl;
    }
  }
}

TEST(LightRenders, HalationImpactZeroAndBloomImpactZeroGiveTheSource) {
  const FloatImage source = lit_frame(96, 64);
  auto instance = light_instance();
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  choose_preset(*instance, "halationProfileSelector", "custom");
  choose_preset(*instance, "bloomProfileSelector", "custom");
  ASSERT_EQ(instance->set_param("halationOpacity", "0"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("bloomImpact", "0"), kOfxStatOK);
  for (const char* section : {"halationEnabled", "bloomCorrectionEnabled"}) {
    SCOPED_TRACE(section);
    ASSERT_EQ(instance->set_param(section, "true"), kOfxStatOK);
    const Rendered out = render(*instance, source, true);
    ASSERT_EQ(out.status, kOfxStatOK);
    EXPECT_EQ(out.image.pixels, source.pixels);
    ASSERT_EQ(instance->set_param(section, "false"), kOfxStatOK);
  }
}

}  // namespace
}  // namespace render_test
