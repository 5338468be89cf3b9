// The grain preset selector through the test host, the bundle's preset lists as the generator
// wrote them, and bundles whose preset folder is missing or broken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "framework/states/ProfileList.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

// The parameters a preset drives, and the values of the coarse black-and-white preset.
const char* const kDriven[] = {"grainResolutionFactor", "grainSizeScale", "grainShadows",   "grainMidtones",
                               "grainHighlights",       "grainColorAmount", "grainResolutionType",
                               "grainTypeGenerator"};
constexpr const char* kCoarse = "bw35_iso3200_push";

double number(ofxhost::Instance& instance, const char* name) { return std::stod(param_text(instance, name)); }

tessaran::states::GrainProfileList read_grain_list(const std::string& bundle) {
  tessaran::states::GrainProfileList list;
  const std::string path = bundle + "/Contents/Resources/profiles/grain/index_film.json";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  const auto error = tessaran::states::read_profile_list(list, in, path);
  EXPECT_FALSE(error) << error.message();
  return list;
}

TEST(PresetLists, GrainListReadsBackCompleteWithItsDefault) {
  const auto list = read_grain_list(bundle_path());
  ASSERT_GE(list.profiles.size(), 10u);
  EXPECT_EQ(list.name, "grain");
  EXPECT_EQ(list.group_name, "film");
  ASSERT_NE(list.find(list.default_id), nullptr);
  for (const auto& item : list.profiles) {
    EXPECT_FALSE(item.name.empty());
    EXPECT_EQ(list.find(item.id), &item) << item.id;  // ids are unique
  }
  // The 35 mm negatives run from fine to coarse: amount and size grow, resolution falls.
  const tessaran::states::Grain* previous = nullptr;
  for (const auto& item : list.profiles) {
    if (!item.id.starts_with("neg35")) continue;
    if (previous) {
      EXPECT_GE(item.profile.amount.value, previous->amount.value) << item.id;
      EXPECT_LE(item.profile.resolution_factor.value, previous->resolution_factor.value) << item.id;
    }
    previous = &item.profile;
  }
}

TEST(PresetLists, EverySectionWithPresetsHasAReadableList) {
  namespace st = tessaran::states;
  const std::string root = bundle_path() + "/Contents/Resources/profiles/";
  auto check = [&](auto list, const std::string& file) {
    std::ifstream in(root + file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    EXPECT_FALSE(st::read_profile_list(list, in, root + file)) << file;
    EXPECT_GE(list.profiles.size(), 3u) << file;
    EXPECT_NE(list.find(list.default_id), nullptr) << file;
  };
  check(st::HalationProfileList{}, "halation/index_film.json");
  check(st::BloomProfileList{}, "bloom/index_film.json");
  check(st::FilmBreathProfileList{}, "film_breath/index_film.json");
  check(st::GateWeaveProfileList{}, "gate_weave/index_film.json");
  check(st::FilmDamageProfileList{}, "damage/index_dirt.json");
}

TEST(GrainSelector, NewInstanceOffersCustomAndEveryPresetAndStartsOnTheDefault) {
  const auto list = read_grain_list(bundle_path());
  auto instance = make_instance(plugin());
  const auto values = str_choice_values(*instance, "grainProfileSelector");
  ASSERT_EQ(values.size(), list.profiles.size() + 1);
  EXPECT_EQ(values[0], "custom");
  EXPECT_EQ(chosen(*instance, "grainProfileSelector"), list.default_id);
  // A preset is chosen, so the parameters it drives are greyed out; amount stays editable.
  for (const char* name : kDriven) EXPECT_FALSE(param_enabled(*instance, name)) << name;
  EXPECT_TRUE(param_enabled(*instance, "grainAmount"));
}

TEST(GrainSelector, ChoosingAPresetSetsItsValuesAndCustomFreesThem) {
  const auto list = read_grain_list(bundle_path());
  const auto* coarse = list.find(kCoarse);
  ASSERT_NE(coarse, nullptr);
  auto instance = make_instance(plugin());

  // Not a user edit: neither values nor enabled states follow.
  const double size_before = number(*instance, "grainSizeScale");
  ASSERT_EQ(choose(*instance, "grainProfileSelector", kCoarse, kOfxChangePluginEdited), kOfxStatOK);
  EXPECT_EQ(number(*instance, "grainSizeScale"), size_before);

  ASSERT_EQ(choose(*instance, "grainProfileSelector", kCoarse), kOfxStatOK);
  const auto& g = coarse->profile;
  EXPECT_FLOAT_EQ(number(*instance, "grainSizeScale"), g.scale.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainAmount"), g.amount.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainResolutionFactor"), g.resolution_factor.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainShadows"), g.shadows.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainMidtones"), g.midtones.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainHighlights"), g.highlights.value);
  EXPECT_FLOAT_EQ(number(*instance, "grainColorAmount"), g.color.value);
  for (const char* name : kDriven) EXPECT_FALSE(param_enabled(*instance, name)) << name;

  ASSERT_EQ(choose(*instance, "grainProfileSelector", "custom"), kOfxStatOK);
  for (const char* name : kDriven) EXPECT_TRUE(param_enabled(*instance, name)) << name;
  // The values last shown stay.
  EXPECT_FLOAT_EQ(number(*instance, "grainSizeScale"), g.scale.value);
}

// With a preset chosen the grain record comes from the preset: tone amounts the host writes
// into the greyed parameters do not reach the render; under "custom" they do. The amount stays
// live under a preset.
TEST(GrainSelector, PresetDrivesTheRenderedGrain) {
  const FloatImage grey = flat_frame(160, 120, 0.45f);
  auto instance = make_instance(plugin());
  ASSERT_EQ(choose(*instance, "grainProfileSelector", kCoarse), kOfxStatOK);
  const Rendered preset = render(*instance, grey, false);
  ASSERT_EQ(preset.status, kOfxStatOK);
  const double preset_sd = difference_stats(preset.image, grey, 1).stddev;

  for (const char* tone : {"grainShadows", "grainMidtones", "grainHighlights"}) {
    ASSERT_EQ(instance->set_param(tone, "0", kOfxChangePluginEdited), kOfxStatOK);
  }
  const Rendered still = render(*instance, grey, false);
  ASSERT_EQ(still.status, kOfxStatOK);
  EXPECT_NEAR(difference_stats(still.image, grey, 1).stddev, preset_sd, 0.25 * preset_sd);

  ASSERT_EQ(choose(*instance, "grainProfileSelector", "custom"), kOfxStatOK);
  const Rendered custom = render(*instance, grey, false);
  ASSERT_EQ(custom.status, kOfxStatOK);
  EXPECT_LT(difference_stats(custom.image, grey, 1).stddev, 0.5 * preset_sd);

  ASSERT_EQ(choose(*instance, "grainProfileSelector", kCoarse), kOfxStatOK);
  ASSERT_EQ(instance->set_param("grainAmount", "0"), kOfxStatOK);
  const Rendered less = render(*instance, grey, false);
  ASSERT_EQ(less.status, kOfxStatOK);
  EXPECT_LT(difference_stats(less.image, grey, 1).stddev, 0.6 * preset_sd);
}

TEST(BrokenPresets, MissingFolderLeavesOnlyCustomAndStillRenders) {
  const std::string bundle = copy_bundle("no_presets");
  std::filesystem::remove_all(bundle + "/Contents/Resources/profiles");
  auto instance = make_instance(plugin_at(bundle));
  // "Custom" stays, so the page works by hand.
  EXPECT_EQ(str_choice_values(*instance, "grainProfileSelector"), std::vector<std::string>{"custom"});
  EXPECT_NE(plugin_log().find("Tool profile " + bundle + "/Contents/Resources/profiles/grain/index_film.json has not been found"),
            std::string::npos);
  EXPECT_NE(ofx_log().find("Grain::update_selectors: No profile repo found"), std::string::npos);
  const FloatImage source = ramp_frame(64, 48);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
}

TEST(BrokenPresets, CorruptListOffersOnlyCustomAndStillRenders) {
  const std::string bundle = copy_bundle("corrupt_presets");
  std::ofstream(bundle + "/Contents/Resources/profiles/grain/index_film.json", std::ios::trunc)
      << "{\"film\": {\"cereal_class_version\": 1, \"name\": \"grain\", \"profiles\": [ {\"na";
  auto instance = make_instance(plugin_at(bundle));
  EXPECT_EQ(str_choice_values(*instance, "grainProfileSelector"), std::vector<std::string>{"custom"});
  const FloatImage source = ramp_frame(64, 48);
  const Rendered out = render(*instance, source, true);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
}

// Whatever happened to the preset list, the page keeps working by hand: the selector falls
// back to "Custom", Amount drives the grain, and the failure is logged once, not every frame.
TEST(BrokenPresets, ThePageStaysLive) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& bundle);
    const char* log_text;
    bool plugin_log;       // the line goes to the plug-in's log rather than the support library's
    const char* restored;  // a stored selector value the host hands back, or null
  };
  const Case cases[] = {
      {"no_list", [](const std::string& b) { std::filesystem::remove_all(b + "/Contents/Resources/profiles"); },
       "Grain::update_selectors: No profile repo found", false, nullptr},
      {"corrupt_list",
       [](const std::string& b) {
         std::ofstream(b + "/Contents/Resources/profiles/grain/index_film.json", std::ios::trunc) << "{\"film\": [";
       },
       "index_film.json could not be read completely", true, nullptr},
      // A project saved with a preset that a later bundle no longer carries.
      {"unknown_id", [](const std::string&) {}, "No profile found with id: gone_preset", false, "gone_preset"},
  };
  const FloatImage grey = flat_frame(96, 64, 0.45f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bundle = copy_bundle(std::string("live_page_") + c.name);
    c.spoil(bundle);
    const auto read_log = [&] { return c.plugin_log ? plugin_log() : ofx_log(); };
    const std::size_t log_start = read_log().size();
    auto instance = make_instance(plugin_at(bundle));
    if (c.restored) restore_choice(*instance, "grainProfileSelector", c.restored);
    double deviation[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(instance->set_param("grainAmount", i == 0 ? "0" : "100"), kOfxStatOK);
      for (int frame = 0; frame < 2; ++frame) {
        const Rendered out = render(*instance, grey, false);
        ASSERT_EQ(out.status, kOfxStatOK);
        deviation[i] = difference_stats(out.image, grey, 1).stddev;
      }
    }
    EXPECT_GT(deviation[1], 2.0 * deviation[0]);
    EXPECT_GT(deviation[1], 1e-3);
    const std::string log = read_log().substr(log_start);
    std::size_t lines = 0;
    for (auto at = log.find(c.log_text); at != std::string::npos; at = log.find(c.log_text, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
  }
}

// A module outside a bundle (copied loose into a folder) cannot know where its resources are:
// it says so and offers no presets, rather than looking for them below the filesystem root.
TEST(BrokenPresets, AModuleOutsideABundleReadsNoResources) {
  const std::filesystem::path dir = module_folder("loose_module");
  const std::filesystem::path module = dir / "TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx";
  std::filesystem::copy_file(bundle_path() + "/Contents/Linux-x86-64/TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx",
                             module);
  auto instance = make_instance(plugin_at(module.string()));
  EXPECT_EQ(str_choice_values(*instance, "grainProfileSelector"), std::vector<std::string>{"custom"});
  EXPECT_NE(plugin_log().find(module.string() + " is not inside an OFX bundle"), std::string::npos);
  const FloatImage source = ramp_frame(64, 48);
  EXPECT_EQ(render(*instance, source, false).status, kOfxStatOK);
}

}  // namespace
}  // namespace render_test
