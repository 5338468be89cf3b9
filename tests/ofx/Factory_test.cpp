// The plug-in's face before any instance exists, through its exported entry points and the
// test host: the plug-in list, describe, describe-in-context, load and unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "common/Environment.h"
#include "framework/states/State.h"
#include "gpu/KernelSource.h"
#include "ofx/Identity.h"
#include "ofx/Sections.h"
#include "ofx/api/ofxGPURender.h"
#include "support/Bundle.h"
#include "tools/ofxhost/ImageFile.h"

namespace {

using tessaran::test::bundle;
using ofxhost::Json;

// The bundle's plug-in; the fixture has loaded and described it.
ofxhost::Plugin& plugin() { return bundle().plugin(0); }

// A test goes no further than a plug-in that does not load or describe: what it would look at
// would be missing.
class Factory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bundle().plugin_count(), 1);
    ASSERT_EQ(plugin().load_and_describe(), kOfxStatOK);
  }
};

TEST_F(Factory, TheBundleListsOnePluginOfTheImageEffectApi) {
  ASSERT_EQ(bundle().plugin_count(), 1);
  OfxPlugin* p = bundle().plugin(0).ofx();
  EXPECT_STREQ(p->pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(p->apiVersion, 1);
  EXPECT_EQ(p->pluginVersionMajor, 7u);
  EXPECT_EQ(p->pluginVersionMinor, 4u);
  std::string id = p->pluginIdentifier;
  EXPECT_TRUE(id.ends_with(".v7")) << id;
  EXPECT_EQ(id, tessaran::ofx::kPluginIdentifier);
  EXPECT_TRUE(bundle().binary_path().ends_with(
      "TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx.bundle/Contents/Linux-x86-64/TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx"));
}

TEST_F(Factory, DescribeDeclaresIdentityAndCapabilities) {
  const ofxhost::PropertySet& p = plugin().descriptor()->props();
  const std::string title = "Tessaran Quillmarsh Grain 7.4.1-beta2.build1";
  EXPECT_EQ(p.get_string(kOfxPropLabel), title);
  EXPECT_EQ(p.get_string(kOfxPropShortLabel), title);
  EXPECT_EQ(p.get_string(kOfxPropLongLabel), title);
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginPropGrouping), "Film Emulation");
  EXPECT_EQ(p.get_string(kOfxPropPluginDescription),
            "Tessaran Quillmarsh Grain OFX Plugin is a tool for create realistic film grain emulation.");
  ASSERT_EQ(p.dimension(kOfxPropVersion), 4);
  EXPECT_EQ(p.get_int(kOfxPropVersion, 0), 7);
  EXPECT_EQ(p.get_int(kOfxPropVersion, 1), 4);
  EXPECT_EQ(p.get_int(kOfxPropVersion, 2), 1);
  EXPECT_EQ(p.get_int(kOfxPropVersion, 3), 614);
  // The version label carries the identifier, not a version number.
  EXPECT_EQ(p.get_string(kOfxPropVersionLabel), tessaran::ofx::kPluginIdentifier);
  EXPECT_EQ(p.get_strings(kOfxImageEffectPropSupportedContexts),
            (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(p.get_strings(kOfxImageEffectPropSupportedPixelDepths), (std::vector<std::string>{kOfxBitDepthFloat}));
  EXPECT_EQ(p.get_string(kOfxImageEffectPropOpenCLRenderSupported), "true");
  EXPECT_EQ(p.get_string(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderInstanceSafe);
  EXPECT_EQ(p.get_int(kOfxImageEffectPropSupportsTiles, 0, -1), 0);
  EXPECT_EQ(p.get_int(kOfxImageEffectPluginPropSingleInstance, 0, -1), 0);
  EXPECT_EQ(p.get_int(kOfxImageEffectPluginPropHostFrameThreading, 0, -1), 1);
  EXPECT_EQ(p.get_int(kOfxImageEffectPropTemporalClipAccess, 0, -1), 0);
  EXPECT_EQ(p.get_int(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0, -1), 0);
  EXPECT_EQ(p.get_int(kOfxImageEffectPropSupportsMultipleClipPARs, 0, -1), 0);
  EXPECT_EQ(p.get_int(kOfxImageEffectPropSupportsMultiResolution, 0, -1), 0);
  EXPECT_EQ(p.get_string(kOfxImageEffectPropNoSpatialAwareness), "false");
}

TEST_F(Factory, BothContextsDefineFloatRgbaSourceAndOutputClips) {
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    SCOPED_TRACE(context);
    OfxStatus status = kOfxStatFailed;
    ofxhost::Effect* effect = plugin().context_descriptor(context, &status);
    ASSERT_EQ(status, kOfxStatOK);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->clips().size(), 2u);
    EXPECT_EQ(effect->clips()[0]->name(), "Source");
    EXPECT_EQ(effect->clips()[1]->name(), "Output");
    for (const auto& clip : effect->clips()) {
      EXPECT_EQ(clip->props().get_strings(kOfxImageEffectPropSupportedComponents),
                (std::vector<std::string>{kOfxImageComponentRGBA}));
      EXPECT_EQ(clip->props().get_int(kOfxImageEffectPropTemporalClipAccess, 0, -1), 0);
      EXPECT_EQ(clip->props().get_int(kOfxImageEffectPropSupportsTiles, 0, -1), 0);
      EXPECT_EQ(clip->props().get_int(kOfxImageClipPropIsMask, 0, -1), 0);
    }
  }
  // A context the plug-in did not declare is refused.
  OfxStatus status = kOfxStatOK;
  EXPECT_EQ(plugin().context_descriptor(kOfxImageEffectContextGenerator, &status), nullptr);
  EXPECT_NE(status, kOfxStatOK);
}

// The sections of this edition (65797: Input, Grain, Output) that have a context so far.
bool has_context(tessaran::ofx::Section section) {
  tessaran::ofx::ContextArgs args{TESSARAN_FEATURE_MASK, TESSARAN_DEFAULT_ENABLE_MASK, nullptr, nullptr};
  return tessaran::ofx::section_present(section, TESSARAN_FEATURE_MASK) &&
         tessaran::ofx::make_context(section, args) != nullptr;
}

TEST_F(Factory, TheOptionsPageComesLastWithQualityAndDisableAll) {
  ASSERT_EQ(TESSARAN_FEATURE_MASK, 65797u);
  Json j = ofxhost::describe_plugin(plugin(), {kOfxImageEffectContextFilter});
  const Json& c = j["contexts"][kOfxImageEffectContextFilter];
  ASSERT_EQ(c["status"], kOfxStatOK);
  ASSERT_FALSE(c["pages"].empty());
  const Json& page = c["pages"].back();
  EXPECT_EQ(page["name"], "propertiesGroup");
  EXPECT_EQ(page["hint"], "Options");
  EXPECT_EQ(page["label"], "Options");
  EXPECT_EQ(page["short_label"], "Options");
  EXPECT_EQ(page["long_label"], "Tessaran Common Options");
  EXPECT_EQ(page["children"], Json::array({"precisionComputation", "allDisableButton"}));

  // Only the sections of this edition may show pages.
  for (const auto& p : c["pages"]) {
    std::string name = p["name"];
    EXPECT_TRUE(name == "propertiesGroup" || name == "inputGroup" || name == "grainGroup" || name == "outputGroup")
        << name;
  }

  const Json* precision = nullptr;
  const Json* stored = nullptr;
  const Json* button = nullptr;
  for (const auto& p : c["parameters"]) {
    if (p["name"] == "precisionComputation") precision = &p;
    if (p["name"] == "precisionComputationValue") stored = &p;
    if (p["name"] == "allDisableButton") button = &p;
  }
  ASSERT_NE(precision, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ((*precision)["label"], "Quality");
  EXPECT_EQ((*precision)["short_label"], "Quality");
  EXPECT_EQ((*precision)["long_label"], "Quality");
  EXPECT_EQ((*precision)["hint"], "Choose Precision Computation");
  EXPECT_EQ((*precision)["script_name"], "precisionComputation");
  EXPECT_EQ((*precision)["animates"], false);
  EXPECT_EQ((*precision)["evaluate_on_change"], true);
  // "half" exactly when the input section exists and its default precision flag is set.
  bool half = has_context(tessaran::ofx::Section::Input) && tessaran::default_state().input.precision_half;
  // The host has no string choices: an index choice with the labels, and the id in a hidden,
  // persistent string beside it.
  EXPECT_EQ((*precision)["kind"], "Choice");
  EXPECT_EQ((*precision)["options"], Json::parse(R"(["Normal - fast", "High - slow"])"));
  EXPECT_EQ((*precision)["default"], half ? 0 : 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ((*stored)["kind"], "String");
  EXPECT_EQ((*stored)["default"], half ? "half" : "normal");
  EXPECT_EQ((*stored)["secret"], true);
  EXPECT_EQ((*precision)["page"], "propertiesGroup");

  EXPECT_EQ((*button)["kind"], "PushButton");
  EXPECT_EQ((*button)["label"], "Disable All Tools");
  EXPECT_EQ((*button)["short_label"], "Disable All Tools");
  EXPECT_EQ((*button)["long_label"], "Disable All Tools");
  EXPECT_EQ((*button)["page"], "propertiesGroup");

  // The options page is defined after every section's parameters.
  EXPECT_EQ(c["parameters"].back()["name"], "allDisableButton");
}

TEST_F(Factory, EveryFeatureBitSetDefinesNoIdentifierTwice) {
  ofxhost::Plugin& all = tessaran::test::test_bundle("TessaranMaskedFeatures").plugin(0);
  Json j = ofxhost::describe_plugin(all);
  ASSERT_EQ(j["describe_status"], kOfxStatOK);
  for (const auto& [context, c] : j["contexts"].items()) {
    SCOPED_TRACE(context);
    // A second definition of an identifier fails the whole describe-in-context action.
    ASSERT_EQ(c["status"], kOfxStatOK);
    std::set<std::string> names;
    for (const auto& p : c["parameters"]) EXPECT_TRUE(names.insert(p["name"].get<std::string>()).second) << p["name"];
    for (const auto& p : c["parameters"]) {
      // Hidden parameters (the ids behind string choices) belong to no page.
      if (p["page"] == "" && p["kind"] != "Page" && p["secret"] != true) ADD_FAILURE() << p["name"] << " is on no page";
    }
    EXPECT_EQ(c["pages"].back()["name"], "propertiesGroup");
  }
}

TEST_F(Factory, LoadMakesTheProgramCacheFolderAndMayRunAgain) {
  std::string root = tessaran::get_env("TESSARAN_USER_LOCAL");
  ASSERT_FALSE(root.empty());
  std::string folder = root + "/tessaran/" + tessaran::ofx::kPluginIdentifier + "/opencl_cache";
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::string log = tessaran::test::plugin_log();
  EXPECT_NE(log.find("Factory::load loading ... "), std::string::npos);
  EXPECT_NE(log.find("Factory::load host: org.tessaran.ofxhost"), std::string::npos);
  EXPECT_NE(log.find("Factory::load loaded "), std::string::npos);

  // A second load finds the folder in place and succeeds.
  EXPECT_EQ(plugin().action(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // Unload logs (and finishes program binaries still waiting): the folder stays, and a later
  // load works again.
  EXPECT_EQ(plugin().action(kOfxActionUnload, nullptr, nullptr, nullptr), kOfxStatOK);
  log = tessaran::test::plugin_log();
  std::string id = tessaran::ofx::kPluginIdentifier;
  EXPECT_NE(log.find("Factory::unload " + id + " unloading..."), std::string::npos);
  EXPECT_NE(log.find("Factory::unload " + id + " unloaded."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(plugin().action(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
}

// The first render of a new install, in a process of its own: only the stage programs the frame
// runs are compiled (without a failing option attempt first). Their binaries are in the cache
// folder when the process has ended and the next process loads every one of them instead of
// compiling, unless the driver keeps its own cache: then nothing is written and the next process
// asks the driver for the same programs.
TEST_F(Factory, FirstRenderCompilesOnlyItsStagesAndTheNextProcessLoadsThem) {
  const std::string dir = tessaran::temp_directory() + "/first-render";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const ofxhost::FloatImage source = [] {
    ofxhost::FloatImage image(64, 48);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        float* p = image.pixel(x, y);
        p[0] = x / 64.0f, p[1] = y / 48.0f, p[2] = 0.4f, p[3] = 1.0f;
      }
    }
    return image;
  }();
  ofxhost::write_image(dir + "/in.tif", source);
  auto render = [&](const std::string& log) {
    const std::string command = "env TESSARAN_USER_LOCAL=" + dir + "/user TESSARAN_LOGFILE=" + log + " " +
                                TESSARAN_OFXHOST + " render " + TESSARAN_BUNDLE_DIR + " --host-memory --input " +
                                dir + "/in.tif --output " + dir + "/out.tif > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return tessaran::test::read_file(log);
  };
  auto named = [](const std::string& log, const std::string& what) {
    std::set<std::string> names;
    for (const auto& stage : tessaran::stage_programs()) {
      if (log.find("OpenCL program " + stage.name + " " + what) != std::string::npos) names.insert(stage.name);
    }
    return names;
  };

  const std::string first = render(dir + "/first.log");
  const std::set<std::string> built = named(first, "built from source");
  EXPECT_FALSE(built.empty()) << first;
  EXPECT_LT(built.size(), tessaran::stage_programs().size());
  // The stages every frame runs are one program, grain among them.
  EXPECT_TRUE(built.count("frame")) << first;
  EXPECT_EQ(tessaran::stage_program_for("kernel_film_grain_generator")->name, "frame");
  // Damage is not a section of the shipped edition: its program is never built.
  EXPECT_FALSE(built.count("framework/shaders/shared/FilmDamage.cl"));
  EXPECT_EQ(first.find("-cl-std=CL2.0 failed"), std::string::npos) << first;

  const std::string folder = dir + "/user/tessaran/" + tessaran::ofx::kPluginIdentifier + "/opencl_cache";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files += entry.is_regular_file() && !entry.path().filename().string().starts_with("options_");
  }
  // PoCL (this suite's device) keeps the programs in its own cache; the next process finds them
  // there and we write none, so the unload does not wait for binaries.
  const bool left_to_driver = first.find("left to the driver's own compile cache") != std::string::npos;
  EXPECT_EQ(files, left_to_driver ? 0u : built.size());
  if (left_to_driver) EXPECT_EQ(first.find("OpenCL program binary written"), std::string::npos) << first;

  const std::string second = render(dir + "/second.log");
  std::size_t loaded = 0;
  for (auto at = second.find("loaded from binary cache"); at != std::string::npos;
       at = second.find("loaded from binary cache", at + 1)) {
    ++loaded;
  }
  if (left_to_driver) {
    EXPECT_EQ(named(second, "built from source"), built) << second;
    EXPECT_EQ(loaded, 0u) << second;
  } else {
    EXPECT_EQ(second.find("built from source"), std::string::npos) << second;
    EXPECT_EQ(loaded, built.size()) << second;
  }
}

TEST_F(Factory, PluginListAndFactoryLogLines) {
  // Describe-in-context runs once per context and process: asked for here, whichever test
  // asked first.
  OfxStatus status = kOfxStatFailed;
  ASSERT_NE(plugin().context_descriptor(kOfxImageEffectContextFilter, &status), nullptr);
  ASSERT_EQ(status, kOfxStatOK);
  std::string log = tessaran::test::plugin_log();
  std::string id = tessaran::ofx::kPluginIdentifier;
  EXPECT_NE(log.find(" **** OFX::Plugin::getPluginIDs = " + id), std::string::npos);
  EXPECT_NE(log.find(" **** OFX::Plugin lib path = "), std::string::npos);
  EXPECT_NE(log.find("Factory: Tessaran Quillmarsh Grain, id: " + id), std::string::npos);
  EXPECT_NE(log.find("Factory: created"), std::string::npos);
  EXPECT_NE(log.find("Factory::describe: version: 7 / db version: 614, version label: " + id), std::string::npos);
  EXPECT_NE(log.find("Factory::describe: plugin name: Tessaran Quillmarsh Grain 7.4.1-beta2.build1, title: "
                     "Tessaran Quillmarsh Grain 7.4.1-beta2.build1"),
            std::string::npos);
  EXPECT_NE(log.find("Factory::describeInContext... "), std::string::npos);
  // The end of describe-in-context goes to the support library's log.
  EXPECT_NE(tessaran::test::ofx_log().find("INFO: Factory::describeInContext... done"), std::string::npos);
}

struct ThrowCase {
  const char* kind;
  const char* line;
};

TEST_F(Factory, AnExceptionWhileTheFactoryIsBuiltLeavesNoPlugin) {
  const ThrowCase cases[] = {
      {"system", " **** OFX::Plugin::getPluginIDs system error: container"},
      {"alloc", " **** OFX::Plugin::getPluginIDs alloc error: std::bad_alloc"},
      {"runtime", " **** OFX::Plugin::getPluginIDs runtime error: context construction failed"},
      {"exception", " **** OFX::Plugin::getPluginIDs exception: bad feature table"},
      {"other", " **** OFX::Plugin::getPluginIDs unknown error"},
  };
  std::string dir = tessaran::temp_directory() + "/factory-throw";
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string log = dir + "/" + c.kind + ".log";
    std::string output;
    int status = tessaran::test::run_ofxhost(
        "list " + tessaran::test::test_bundle_path("TessaranThrowingFactory"), output,
        std::string("TESSARAN_TEST_FACTORY_THROW=") + c.kind + " TESSARAN_LOGFILE=" + log);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(Json::parse(output)["count"], 0);
    std::string text = tessaran::test::read_file(log);
    EXPECT_NE(text.find(std::string("ERROR : ") + c.line), std::string::npos) << text;
  }
  // Without an exception the same module lists its plug-in.
  std::string output;
  ASSERT_EQ(tessaran::test::run_ofxhost("list " + tessaran::test::test_bundle_path("TessaranThrowingFactory"), output,
                                        "TESSARAN_LOGFILE=" + dir + "/none.log"),
            0);
  EXPECT_EQ(Json::parse(output)["count"], 1);
}

TEST_F(Factory, TheHostProgramDescribesTheBundleAsJson) {
  std::string output;
  ASSERT_EQ(tessaran::test::run_ofxhost(std::string("describe ") + TESSARAN_BUNDLE_DIR + " --context filter", output), 0);
  Json j = Json::parse(output);
  EXPECT_EQ(j["api"], "OfxImageEffectPluginAPI");
  EXPECT_EQ(j["label"], "Tessaran Quillmarsh Grain 7.4.1-beta2.build1");
  EXPECT_EQ(j["grouping"], "Film Emulation");
  const Json& c = j["contexts"][kOfxImageEffectContextFilter];
  EXPECT_EQ(c["clips"].size(), 2u);
  EXPECT_EQ(c["pages"].back()["name"], "propertiesGroup");
}

}  // namespace

namespace {

TEST_F(Factory, WithoutAUserFolderThePluginStillLoadsWithStoresAndDiskCacheOff) {
  std::string dir = tessaran::temp_directory() + "/no-user";
  std::filesystem::create_directories(dir);
  std::string log = dir + "/plugin.log";
  std::string output;
  int status = tessaran::test::run_ofxhost(std::string("describe ") + TESSARAN_BUNDLE_DIR, output,
                                           "env -u HOME -u XDG_DATA_HOME TESSARAN_USER_LOCAL= TESSARAN_LOGFILE=" + log);
  ASSERT_EQ(status, 0) << output;
  std::string text = tessaran::test::read_file(log);
  EXPECT_NE(text.find("profile stores and the GPU program cache are disabled"), std::string::npos) << text;
  EXPECT_NE(text.find("Factory::load loaded "), std::string::npos);
}

}  // namespace

namespace {

// The quality default follows the input section: without it the safe "normal" precision.
TEST_F(Factory, QualityDefaultsToNormalWithoutTheInputSection) {
  struct Case {
    const char* mask;
    bool input;
  };
  for (const Case& c : {Case{"0x10100", false}, Case{"0x10101", true}}) {
    SCOPED_TRACE(c.mask);
    std::string output;
    ASSERT_EQ(tessaran::test::run_ofxhost("describe " + tessaran::test::test_bundle_path("TessaranMaskedFeatures") +
                                              " --context filter",
                                          output, std::string("TESSARAN_TEST_FEATURE_MASK=") + c.mask),
              0);
    Json j = Json::parse(output);
    bool seen = false;
    for (const auto& p : j["contexts"][kOfxImageEffectContextFilter]["parameters"]) {
      if (p["name"] != "precisionComputationValue") continue;
      seen = true;
      bool half = c.input && has_context(tessaran::ofx::Section::Input) && tessaran::default_state().input.precision_half;
      EXPECT_EQ(p["default"], half ? "half" : "normal");
    }
    EXPECT_TRUE(seen);
  }
}

// On an OFX 1.5 host the quality is a real string choice.
TEST_F(Factory, QualityIsAStringChoiceOnHostsThatHaveThem) {
  std::string output;
  ASSERT_EQ(tessaran::test::run_ofxhost("describe " + std::string(TESSARAN_BUNDLE_DIR) + " --context filter --ofx15",
                                        output),
            0);
  Json j = Json::parse(output);
  const Json* precision = nullptr;
  for (const auto& p : j["contexts"][kOfxImageEffectContextFilter]["parameters"]) {
    if (p["name"] == "precisionComputation") precision = &p;
    EXPECT_NE(p["name"], "precisionComputationValue");
  }
  ASSERT_NE(precision, nullptr);
  EXPECT_EQ((*precision)["kind"], "StrChoice");
  EXPECT_EQ((*precision)["options"], Json::parse(R"([{"value":"half","label":"Normal - fast"},
                                                     {"value":"normal","label":"High - slow"}])"));
  bool half = has_context(tessaran::ofx::Section::Input) && tessaran::default_state().input.precision_half;
  EXPECT_EQ((*precision)["default"], half ? "half" : "normal");
}

}  // namespace
