// The OFX support library and the test host end to end, through small effects written on the
// support library alone: parameters, messages, status exceptions, the log, both image paths
// (the host's OpenCL buffers and queue, host memory on the host's threads), string choices on
// hosts with and without them, clip preferences, and repeated set-up from several threads.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <thread>

#include "common/Environment.h"
#include "ofx/support/Support.h"
#include "support/Bundle.h"
#include "tools/ofxhost/ImageFile.h"

namespace {

using ofxhost::FloatImage;
using ofxhost::Host;
using ofxhost::Instance;
using ofxhost::RenderOptions;

// Sets whether the test host says it has string choices, for the scope.
class HostStrChoice {
 public:
  explicit HostStrChoice(bool supported) : before_(props().get_int(kOfxParamHostPropSupportsStrChoice)) {
    props().set_int(kOfxParamHostPropSupportsStrChoice, supported ? 1 : 0);
  }
  ~HostStrChoice() { props().set_int(kOfxParamHostPropSupportsStrChoice, before_); }

 private:
  static ofxhost::PropertySet& props() { return Host::instance().props(); }
  int before_;
};

// A module reads the host's description at its load action, which the test host runs once per
// module: each module is loaded here with the string-choice support its tests are about.
ofxhost::Plugin& load_with_str_choice(const std::string& bundle, bool supported) {
  HostStrChoice support(supported);
  // A host that has string choices is an OFX 1.5 host; the common one refuses the kind.
  ofxhost::Plugin& plugin =
      tessaran::test::test_bundle(bundle, supported ? ofxhost::HostMode::Ofx15 : ofxhost::HostMode::Common).plugin(0);
  EXPECT_EQ(plugin.load_and_describe(), kOfxStatOK);
  return plugin;
}

ofxhost::Plugin& probe() {
  static ofxhost::Plugin& plugin = load_with_str_choice("TessaranProbe", true);
  return plugin;
}

FloatImage ramp(int w, int h) {
  FloatImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = image.pixel(x, y);
      p[0] = x / float(w);
      p[1] = y / float(h);
      p[2] = (x + y) % 7 / 7.f;
      p[3] = 0.25f + 0.5f * ((x * y) % 2);
    }
  return image;
}

// Output inside `window` must be source x gain (alpha kept); outside it the host's fill.
void expect_gain(const FloatImage& source, const FloatImage& output, float gain, OfxRectI window, float fill) {
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
      const float* s = source.pixel(x, y);
      const float* o = output.pixel(x, y);
      for (int c = 0; c < 4; ++c) {
        float want = inside ? (c < 3 ? s[c] * gain : s[c]) : fill;
        ASSERT_EQ(o[c], want) << "pixel " << x << "," << y << " channel " << c;
      }
    }
}

std::vector<ofxhost::Message> messages_with_id(const std::string& id) {
  std::vector<ofxhost::Message> found;
  for (const auto& m : Host::instance().messages())
    if (m.id == id) found.push_back(m);
  return found;
}

TEST(SupportLibrary, StatusExceptionsCarryTheStatusName) {
  EXPECT_STREQ(OFX::Exception::Suite(kOfxStatErrUnsupported).what(), "kOfxStatErrUnsupported");
  EXPECT_STREQ(OFX::Exception::Suite(kOfxStatErrValue).what(), "kOfxStatErrValue");
  EXPECT_EQ(OFX::Exception::Suite(kOfxStatErrValue).status(), kOfxStatErrValue);
  EXPECT_THROW(OFX::throwSuiteStatusException(kOfxStatErrMemory), std::bad_alloc);
  try {
    OFX::throwSuiteStatusException(kOfxStatFailed);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "kOfxStatFailed");
  }
}

TEST(SupportLibrary, RendersThroughHostOpenClBuffersAndHostMemory) {
  ASSERT_EQ(probe().load_and_describe(), kOfxStatOK);
  const FloatImage source = ramp(37, 23);
  struct Case {
    bool opencl;
    std::optional<OfxRectI> window;
    int padding;  // row bytes beyond the packed width, on both images
  };
  for (const Case& c : {Case{true, std::nullopt, 0}, Case{false, std::nullopt, 0}, Case{true, OfxRectI{3, 4, 30, 19}, 0},
                        Case{false, OfxRectI{0, 10, 37, 11}, 0}, Case{true, std::nullopt, 48},
                        Case{false, OfxRectI{5, 5, 20, 20}, 16}}) {
    SCOPED_TRACE(c.opencl ? "opencl" : "host memory");
    Instance instance(probe(), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.status(), kOfxStatOK);
    ASSERT_EQ(instance.set_param("gain", "0.5"), kOfxStatOK);
    FloatImage output(source.width, source.height, -1.f);
    RenderOptions options;
    options.opencl = c.opencl;
    options.window = c.window;
    options.source_row_padding = c.padding;
    options.output_row_padding = c.padding + 16;
    ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
    expect_gain(source, output, 0.5f, c.window.value_or(OfxRectI{0, 0, source.width, source.height}), -1.f);
  }
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, ParametersAreSetByNameAndReportedToTheEffect) {
  Instance instance(probe(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  Host::instance().clear_messages();
  EXPECT_EQ(instance.set_param("gain", "3"), kOfxStatOK);
  EXPECT_EQ(instance.set_param("gain", "1.5", kOfxChangePluginEdited), kOfxStatOK);
  auto changed = messages_with_id("changed");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].text, "gain reason=0");
  EXPECT_EQ(changed[1].text, "gain reason=1");
  EXPECT_EQ(changed[0].type, kOfxMessageLog);
  EXPECT_EQ(instance.param("gain")->value_text(), "1.5");

  // A string choice takes its value or its label; an index choice its option text or index.
  // On a host with string choices the parameter is the host's own string choice, alone.
  EXPECT_EQ(instance.param("mode")->type(), kOfxParamTypeStrChoice);
  EXPECT_EQ(instance.param("modeValue"), nullptr);
  EXPECT_EQ(instance.set_param("mode", "Raise memory"), kOfxStatOK);
  EXPECT_EQ(instance.param("mode")->value_text(), "memory");
  EXPECT_EQ(instance.set_param("pick", "Second"), kOfxStatOK);
  EXPECT_EQ(instance.param("pick")->value_text(), "1");

  EXPECT_EQ(instance.set_param("gain", "lots"), kOfxStatErrValue);
  EXPECT_EQ(instance.set_param("nothing", "1"), kOfxStatErrUnknown);

  // Option hints are appended to the choice's hint after a blank line.
  EXPECT_EQ(instance.param("pick")->props().get_string(kOfxParamPropHint),
            "Pick one\n\nFirst: the first\nSecond: the second");
}

TEST(SupportLibrary, StatusExceptionsBecomeHostStatusesAndLogLines) {
  struct Case {
    const char* mode;
    OfxStatus status;
    const char* line;
  };
  const Case cases[] = {
      {"unsupported", kOfxStatErrUnsupported, "ERROR : OfxImageEffectActionRender: kOfxStatErrUnsupported"},
      {"memory", kOfxStatErrMemory, "ERROR : OfxImageEffectActionRender: std::bad_alloc"},
      {"runtime", kOfxStatErrUnknown, "ERROR : OfxImageEffectActionRender: probe failure"},
  };
  const FloatImage source = ramp(8, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Instance instance(probe(), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.set_param("mode", c.mode), kOfxStatOK);
    FloatImage output(8, 8);
    EXPECT_EQ(instance.render(&source, output), c.status);
    EXPECT_NE(tessaran::test::ofx_log().find(c.line), std::string::npos);
  }
  // Every line of the support library's log has its time stamp and level.
  std::string log = tessaran::test::ofx_log();
  std::regex line(R"(\[\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d\] (INFO: |ERROR : |WARNING : ).*)");
  size_t start = 0, count = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    std::string text = log.substr(start, end - start);
    if (!text.empty()) {
      EXPECT_TRUE(std::regex_match(text, line)) << text;
      ++count;
    }
    start = end == std::string::npos ? log.size() : end + 1;
  }
  // At least the lines the cases wrote; others come from whatever ran before in this process.
  EXPECT_GE(count, std::size(cases));
}

TEST(SupportLibrary, InstancesSurviveClipsWithoutFormatAndMissingImages) {
  ofxhost::InstanceOptions bare;
  bare.source_depth.clear();
  bare.source_components.clear();
  bare.source_connected = false;
  Host::instance().clear_messages();
  Instance instance(probe(), kOfxImageEffectContextFilter, bare);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  auto created = messages_with_id("created");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].text.starts_with("depth=0 components=0 ")) << created[0].text;
  // The bundle folder is found from the loaded module itself.
  EXPECT_NE(created[0].text.find("bundle=" + tessaran::test::test_bundle_path("TessaranProbe")), std::string::npos)
      << created[0].text;
  // No source image: the effect fails the render instead of touching a null image.
  const FloatImage source = ramp(4, 4);
  FloatImage output(4, 4);
  EXPECT_EQ(instance.render(&source, output), kOfxStatFailed);
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, InstancesRenderInParallelOnHostThreads) {
  const FloatImage source = ramp(64, 48);
  std::vector<std::unique_ptr<Instance>> instances;
  for (float gain : {0.25f, 4.f}) {
    instances.push_back(std::make_unique<Instance>(probe(), kOfxImageEffectContextFilter));
    ASSERT_EQ(instances.back()->set_param("gain", std::to_string(gain)), kOfxStatOK);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, i, t] {
        for (int f = 0; f < 3; ++f) {
          FloatImage output(source.width, source.height);
          RenderOptions options;
          options.opencl = (t + f) % 2 == 0;
          options.time = f;
          if (instances[i]->render(&source, output, options) != kOfxStatOK) ++failures;
          float gain = i == 0 ? 0.25f : 4.f;
          if (output.pixel(10, 10)[0] != source.pixel(10, 10)[0] * gain) ++failures;
        }
      });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, TheHostProgramRendersImageFiles) {
  std::string dir = tessaran::temp_directory() + "/host-render";
  std::filesystem::create_directories(dir);
  // A 16-bit RGB PNG, written by OpenCV in its own BGR order.
  cv::Mat png(12, 20, CV_16UC3);
  for (int y = 0; y < png.rows; ++y)
    for (int x = 0; x < png.cols; ++x) png.at<cv::Vec3w>(y, x) = cv::Vec3w(x * 3000, y * 5000, 1000 + x * y * 100);
  ASSERT_TRUE(cv::imwrite(dir + "/in.png", png));
  for (const char* flag : {"", " --host-memory"}) {
    SCOPED_TRACE(flag);
    std::string output;
    std::string out = dir + "/out.tif";
    std::filesystem::remove(out);
    int status = tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") +
                                                 " --input " + dir + "/in.png --output " + out + " --set gain=0.5" + flag,
                                             output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(ofxhost::Json::parse(output)["status"], "kOfxStatOK");
    cv::Mat tif = cv::imread(out, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(tif.type(), CV_32FC4);
    for (int y = 0; y < png.rows; ++y)
      for (int x = 0; x < png.cols; ++x) {
        cv::Vec3w in = png.at<cv::Vec3w>(y, x);
        cv::Vec4f got = tif.at<cv::Vec4f>(y, x);  // B, G, R, A
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], float(in[c] / 65535.0) * 0.5f) << x << "," << y;
        EXPECT_EQ(got[3], 1.f);
      }
  }
  // Several instances on several threads, and a bad parameter value, through the program.
  std::string output;
  EXPECT_EQ(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/many.png --instances 2 --threads 3 --frames 6",
                                        output),
            0);
  EXPECT_EQ(ofxhost::Json::parse(output)["frames"], 12);
  EXPECT_NE(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/bad.png --set gain=much",
                                        output),
            0);
}

TEST(SupportLibrary, TheLogDefaultsToTheTemporaryFolder) {
  std::string dir = tessaran::temp_directory() + "/support-log";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir + "/ofxTestLog.txt");
  ASSERT_TRUE(cv::imwrite(dir + "/in.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(10, 20, 30))));
  // A render that fails writes the failure to the support library's log. The option goes by
  // its label, which hosts with and without string choices both take.
  std::string output;
  EXPECT_NE(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/out.png --set 'mode=Raise unsupported'",
                                        output, "env -u OFX_PLUGIN_LOGFILE TMPDIR=" + dir),
            0);
  EXPECT_NE(tessaran::test::read_file(dir + "/ofxTestLog.txt").find("kOfxStatErrUnsupported"), std::string::npos);
}

// Both logs of a render default to the shared temporary folder, where another user may have
// put a link or a file of their own at the names first: neither gets a line.
TEST(SupportLibrary, TheLogsWriteNothingThroughWhatOthersPlantedInTheTemporaryFolder) {
  const std::string dir = tessaran::temp_directory() + "/support-log-planted";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(cv::imwrite(dir + "/in.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(10, 20, 30))));
  const std::string shared = dir + "/shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::string secret = dir + "/secret";
  std::ofstream(secret) << "keep";
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  struct Case {
    const char* name;
    std::string plant;     // shell command run as another user; $L is the log's path
    std::string expected;  // what the planted file holds afterwards (empty for a link)
  };
  const Case cases[] = {
      {"link to a private file", "ln -s " + secret + " \"$L\"", ""},
      {"file of another user", "printf theirs > \"$L\"", "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"ofxTestLog.txt", "TessaranPluginLog.txt"}) {
      const std::string log = shared + "/" + name;
      std::filesystem::remove(log);
      ASSERT_EQ(std::system((nobody + "env L=" + log + " sh -c '" + c.plant + "'").c_str()), 0) << log;
    }
    // A failing render writes its failure to the support library's log.
    std::string output;
    EXPECT_NE(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                              dir + "/in.png --output " + dir + "/out.png --set 'mode=Raise unsupported'",
                                          output, "env -u OFX_PLUGIN_LOGFILE -u TESSARAN_LOGFILE TMPDIR=" + shared),
              0);
    EXPECT_EQ(tessaran::test::read_file(secret), "keep");
    for (const char* name : {"ofxTestLog.txt", "TessaranPluginLog.txt"}) {
      SCOPED_TRACE(name);
      if (!c.expected.empty()) EXPECT_EQ(tessaran::test::read_file(shared + "/" + name), c.expected);
    }
  }
}

// ---------------------------------------------------------------- string choices, clip preferences

ofxhost::Plugin& str_choice_module() {
  static ofxhost::Plugin& plugin = load_with_str_choice("TessaranStrChoice", false);
  return plugin;
}

std::vector<std::string> message_texts(const std::string& id) {
  std::vector<std::string> texts;
  for (const auto& m : messages_with_id(id)) texts.push_back(m.text);
  return texts;
}

bool has_message(const std::string& id, const std::string& text) {
  auto texts = message_texts(id);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The view (the Choice's index) and the truth (the hidden String) of "look" on the host.
struct Look {
  std::string index;
  std::string id;
  bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Look& look) { return out << look.index << "/" << look.id; }

Look look_of(const Instance& instance) {
  return {instance.param("look")->value_text(), instance.param("lookValue")->value_text()};
}

TEST(SupportLibraryStrChoice, WithoutHostSupportAChoiceShowsTheOptionsAndAHiddenStringHoldsTheId) {
  ofxhost::Effect* desc = str_choice_module().context_descriptor(kOfxImageEffectContextFilter);
  ASSERT_NE(desc, nullptr);
  for (const auto& p : desc->params().params()) EXPECT_NE(p->type(), kOfxParamTypeStrChoice) << p->name();

  ofxhost::Param* look = desc->params().find("look");
  ASSERT_NE(look, nullptr);
  const ofxhost::PropertySet& c = look->props();
  EXPECT_EQ(look->type(), kOfxParamTypeChoice);
  EXPECT_EQ(c.get_strings(kOfxParamPropChoiceOption), (std::vector<std::string>{"Warm", "Cool", "Mono"}));
  // The default was set before its option was appended.
  EXPECT_EQ(c.get_int(kOfxParamPropDefault), 1);
  EXPECT_EQ(c.get_string(kOfxPropLabel), "Look");
  EXPECT_EQ(c.get_string(kOfxParamPropHint), "Pick a look");
  EXPECT_EQ(c.get_string(kOfxParamPropScriptName), "look");
  EXPECT_EQ(c.get_int(kOfxParamPropAnimates), 0);
  EXPECT_EQ(c.get_int(kOfxParamPropEvaluateOnChange), 1);
  EXPECT_EQ(c.get_int(kOfxParamPropSecret), 0);

  ofxhost::Param* value = desc->params().find("lookValue");
  ASSERT_NE(value, nullptr);
  const ofxhost::PropertySet& v = value->props();
  EXPECT_EQ(value->type(), kOfxParamTypeString);
  EXPECT_EQ(v.get_int(kOfxParamPropSecret), 1);
  EXPECT_EQ(v.get_int(kOfxParamPropPersistant), 1);
  EXPECT_EQ(v.get_int(kOfxParamPropAnimates), 0);
  EXPECT_EQ(v.get_int(kOfxParamPropEvaluateOnChange), 1);
  EXPECT_EQ(v.get_string(kOfxParamPropDefault), "cool");

  // The page shows the Choice; a change of either parameter asks for the clip preferences again.
  EXPECT_EQ(desc->params().find("choicePage")->props().get_strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"look", "command", "prefs"}));
  EXPECT_EQ(desc->props().get_strings(kOfxImageEffectPropClipPreferencesSlaveParam),
            (std::vector<std::string>{"look", "lookValue", "prefs"}));
}

TEST(SupportLibraryStrChoice, TheEffectSetsAndReadsIdsWhileTheChoiceFollows) {
  Host::instance().clear_messages();
  Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  // The pair is one string choice to the effect; its describe-time ids come with it, and the
  // option the instance appended follows them.
  EXPECT_EQ(message_texts("created"), (std::vector<std::string>{"kind=" + std::to_string(OFX::eStrChoiceParam) +
                                                                " look=cool options=warm:Warm,cool:Cool,mono:Mono,sepia:Sepia"}));
  EXPECT_EQ(instance.param("look")->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Warm", "Cool", "Mono", "Sepia"}));
  EXPECT_EQ(look_of(instance), (Look{"1", "cool"}));

  struct Case {
    const char* command;
    Look look;
  };
  const Case cases[] = {
      {"set mono", {"2", "mono"}},
      {"set sepia", {"3", "sepia"}},  // appended on the instance
      {"set warm", {"0", "warm"}},
      {"set warm", {"0", "warm"}},
      // An id that is no option is kept as it is; the view stays where it was.
      {"set retired", {"0", "retired"}},
      {"set cool", {"1", "cool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Host::instance().clear_messages();
    ASSERT_EQ(instance.set_param("command", c.command), kOfxStatOK);
    EXPECT_EQ(look_of(instance), c.look);
    EXPECT_TRUE(has_message("changed", "command look=" + c.look.id + " reason=0")) << ::testing::PrintToString(message_texts("changed"));
  }

  Host::instance().clear_messages();
  ASSERT_EQ(instance.set_param("command", "default mono"), kOfxStatOK);
  EXPECT_EQ(instance.param("look")->props().get_int(kOfxParamPropDefault), 2);
  EXPECT_EQ(instance.param("lookValue")->props().get_string(kOfxParamPropDefault), "mono");
  EXPECT_EQ(message_texts("options"),
            (std::vector<std::string>{"options=warm:Warm,cool:Cool,mono:Mono,sepia:Sepia default=mono"}));
}

TEST(SupportLibraryStrChoice, AUserPickReachesTheEffectAsTheNewId) {
  Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  struct Case {
    const char* param;
    const char* value;
    const char* reason;
    Look look;
    const char* reported;  // the change the effect hears of with the reason given; null: none
  };
  const Case cases[] = {
      // The host sets the Choice by index or by its text, then runs instance-changed.
      {"look", "0", kOfxChangeUserEdited, {"0", "warm"}, "look look=warm reason=0"},
      {"look", "Sepia", kOfxChangeUserEdited, {"3", "sepia"}, "look look=sepia reason=0"},
      {"look", "2", kOfxChangeTime, {"2", "mono"}, "look look=mono reason=2"},
      // The library's own writes to the Choice (reason plug-in edited) take no id.
      {"look", "1", kOfxChangePluginEdited, {"1", "mono"}, "look look=mono reason=1"},
      // A host answering the library's write of the hidden String: nothing to report.
      {"lookValue", "mono", kOfxChangePluginEdited, {"1", "mono"}, nullptr},
      // The hidden String changed by the host itself (an undo): the view follows.
      {"lookValue", "warm", kOfxChangeUserEdited, {"0", "warm"}, "look look=warm reason=0"},
      {"lookValue", "retired", kOfxChangeUserEdited, {"0", "retired"}, "look look=retired reason=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + "=" + c.value + " " + c.reason);
    Host::instance().clear_messages();
    ASSERT_EQ(instance.set_param(c.param, c.value, c.reason), kOfxStatOK);
    EXPECT_EQ(look_of(instance), c.look);
    auto changed = message_texts("changed");
    for (const auto& text : changed) EXPECT_FALSE(text.starts_with("lookValue")) << text;
    if (c.reported) {
      EXPECT_TRUE(has_message("changed", c.reported)) << ::testing::PrintToString(changed);
    } else {
      EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
    }
  }
}

// Hosts built on the OFX host-support library answer each parameter write of the plug-in with a
// nested instance-changed action (reason plug-in edited) on the same thread. For its lifetime
// this host does so for `instance`: the test host's suites, with the parameter suite's setValue
// answering that way, are handed to the module and fetched by a new load action.
class NestingHost {
 public:
  NestingHost(ofxhost::Plugin& plugin, Instance& instance) : plugin_(plugin) {
    OfxHost* host = Host::instance().ofx_host();
    real_ = static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
    suite_ = *real_;
    suite_.paramSetValue = &set_value;
    host_ = *host;
    host_.fetchSuite = &fetch_suite;
    instance_ = &instance;
    plugin_.ofx()->setHost(&host_);
    EXPECT_EQ(plugin_.action(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
  }
  ~NestingHost() {
    plugin_.ofx()->setHost(Host::instance().ofx_host());
    EXPECT_EQ(plugin_.action(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
    instance_ = nullptr;
  }

  static int nested() { return nested_; }

 private:
  static const void* fetch_suite(OfxPropertySetHandle props, const char* name, int version) {
    if (std::string(name) == kOfxParameterSuite && version == 1) return &suite_;
    return Host::instance().ofx_host()->fetchSuite(props, name, version);
  }

  static OfxStatus set_value(OfxParamHandle handle, ...) {
    ofxhost::Param* param = ofxhost::Param::from(handle);
    va_list args;
    va_start(args, handle);
    OfxStatus status = kOfxStatErrUnsupported;
    if (param->is_string_kind()) {
      status = real_->paramSetValue(handle, va_arg(args, const char*));
    } else if (param->type() == kOfxParamTypeChoice || param->type() == kOfxParamTypeBoolean ||
               param->type() == kOfxParamTypeInteger) {
      status = real_->paramSetValue(handle, va_arg(args, int));
    } else if (param->type() == kOfxParamTypeDouble) {
      status = real_->paramSetValue(handle, va_arg(args, double));
    }
    va_end(args);
    if (status == kOfxStatOK && instance_ && instance_->param(param->name()) == param) {
      ++nested_;
      EXPECT_EQ(instance_->press(param->name(), kOfxChangePluginEdited), kOfxStatOK);
    }
    return status;
  }

  ofxhost::Plugin& plugin_;
  OfxHost host_{};
  static inline const OfxParameterSuiteV1* real_ = nullptr;
  static inline OfxParameterSuiteV1 suite_{};
  static inline Instance* instance_ = nullptr;
  static inline int nested_ = 0;
};

TEST(SupportLibraryStrChoice, NestedInstanceChangedActionsAreHarmless) {
  HostStrChoice support(false);
  Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  NestingHost host(str_choice_module(), instance);
  struct Case {
    const char* param;
    const char* value;
    const char* reason;
    Look look;
    int writes;                         // parameter writes of the plug-in, each answered
    std::vector<std::string> reported;  // in order
  };
  const Case cases[] = {
      // The pick's id is written to the hidden String; the answer to that stays silent.
      {"look", "Mono", kOfxChangeUserEdited, {"2", "mono"}, 1, {"look look=mono reason=0"}},
      // The effect's setValue writes both; the answer to the Choice's write is the effect's.
      {"command", "set warm", kOfxChangeUserEdited, {"0", "warm"}, 2,
       {"look look=warm reason=1", "command look=warm reason=0"}},
      {"command", "set warm", kOfxChangeUserEdited, {"0", "warm"}, 0, {"command look=warm reason=0"}},
      {"command", "set retired", kOfxChangeUserEdited, {"0", "retired"}, 1, {"command look=retired reason=0"}},
      // The host changes the hidden String: the view follows, answered in turn.
      {"lookValue", "cool", kOfxChangeUserEdited, {"1", "cool"}, 1, {"look look=cool reason=1", "look look=cool reason=0"}},
      // A new option list moves the view to the stored id when it shows another entry.
      {"command", "relist mono:Mono,cool:Cool", kOfxChangeUserEdited, {"1", "cool"}, 0, {"command look=cool reason=0"}},
      {"command", "relist cool:Cool,mono:Mono", kOfxChangeUserEdited, {"0", "cool"}, 1,
       {"look look=cool reason=1", "command look=cool reason=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + "=" + c.value);
    Host::instance().clear_messages();
    const int nested = NestingHost::nested();
    ASSERT_EQ(instance.set_param(c.param, c.value, c.reason), kOfxStatOK);
    EXPECT_EQ(look_of(instance), c.look);
    EXPECT_EQ(NestingHost::nested() - nested, c.writes);
    // A test host that answers writes itself as well answers each one twice in a row.
    auto reported = message_texts("changed");
    reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(SupportLibraryStrChoice, ANewOptionListMovesTheViewToTheStoredId) {
  struct Case {
    const char* name;
    const char* pick;    // the user's pick before the list changes
    const char* stored;  // then the hidden String as a reopened project holds it (no action)
    const char* list;
    Look look;
    const char* options;
  };
  const Case cases[] = {
      {"moved", "Mono", nullptr, "sepia:Sepia,mono:Mono,warm:Warm", {"1", "mono"},
       "options=sepia:Sepia,mono:Mono,warm:Warm"},
      {"first", "Sepia", nullptr, "sepia:Sepia,cool:Cool", {"0", "sepia"}, "options=sepia:Sepia,cool:Cool"},
      {"same place", "Cool", nullptr, "warm:Warmer,cool:Cooler", {"1", "cool"}, "options=warm:Warmer,cool:Cooler"},
      // The view showed another entry than the stored id when the project was reopened.
      {"reopened", "Warm", "cool", "mono:Mono,warm:Warm,cool:Cool", {"2", "cool"}, "options=mono:Mono,warm:Warm,cool:Cool"},
      // An id no longer offered is kept; the view stays.
      {"gone", "Mono", nullptr, "warm:Warm,cool:Cool,sepia:Sepia", {"2", "mono"},
       "options=warm:Warm,cool:Cool,sepia:Sepia"},
      // The first entry of an id repeated in the list.
      {"duplicate", "Mono", "cool", "cool:Cool,cool:Again", {"0", "cool"}, "options=cool:Cool,cool:Again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.status(), kOfxStatOK);
    ASSERT_EQ(instance.set_param("look", c.pick), kOfxStatOK);
    if (c.stored) instance.param("lookValue")->set_string(c.stored, 0, false);
    Host::instance().clear_messages();
    ASSERT_EQ(instance.set_param("command", std::string("relist ") + c.list), kOfxStatOK);
    EXPECT_EQ(look_of(instance), c.look);
    auto options = message_texts("options");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_TRUE(options[0].starts_with(c.options)) << options[0];
    // A user pick after the change takes the new list's id.
    ASSERT_EQ(instance.set_param("look", "0"), kOfxStatOK);
    EXPECT_EQ(instance.param("lookValue")->value_text(), std::string(c.list).substr(0, std::string(c.list).find(':')));
  }
}

TEST(SupportLibraryStrChoice, KeysOfBothParametersAreDeleted) {
  Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  instance.param("look")->set_numbers({2}, 5, true);
  instance.param("lookValue")->set_string("mono", 5, true);
  ASSERT_EQ(instance.set_param("command", "keys"), kOfxStatOK);
  EXPECT_EQ(instance.param("look")->key_count(), 0u);
  EXPECT_EQ(instance.param("lookValue")->key_count(), 0u);
}

TEST(SupportLibrary, ClipPreferencesReachTheHostOnlyWhenTheEffectSetsThem) {
  Instance instance(str_choice_module(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  ofxhost::PropertySet in_args, out_args;
  EXPECT_EQ(str_choice_module().action(kOfxImageEffectActionGetClipPreferences, instance.effect().handle(), &in_args,
                                       &out_args),
            kOfxStatReplyDefault);
  EXPECT_TRUE(out_args.snapshot().empty());

  ASSERT_EQ(instance.set_param("prefs", "true"), kOfxStatOK);
  EXPECT_EQ(str_choice_module().action(kOfxImageEffectActionGetClipPreferences, instance.effect().handle(), &in_args,
                                       &out_args),
            kOfxStatOK);
  EXPECT_EQ(out_args.get_int(kOfxImageEffectFrameVarying), 1);
  EXPECT_EQ(out_args.get_int(kOfxImageClipPropContinuousSamples), 1);
  EXPECT_EQ(out_args.get_string("OfxImageClipPropComponents_Output"), kOfxImageComponentRGBA);
  EXPECT_EQ(out_args.get_string("OfxImageClipPropDepth_Output"), kOfxBitDepthFloat);
  EXPECT_EQ(out_args.get_string(kOfxImageEffectPropPreMultiplication), "OfxImageAlphaUnPremultiplied");
  EXPECT_EQ(out_args.get_double("OfxImageClipPropPAR_Output"), 2.0);
  EXPECT_EQ(out_args.snapshot().size(), 6u);
}

TEST(SupportLibraryStrChoice, LoadAndDescribeRunAgainFromSeveralThreads) {
  ofxhost::Plugin& plugin = str_choice_module();
  HostStrChoice support(false);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 4; ++round) {
        if (plugin.action(kOfxActionLoad, nullptr, nullptr, nullptr) != kOfxStatOK) ++failures;
        ofxhost::Effect described, in_context;
        if (plugin.action(kOfxActionDescribe, described.handle(), nullptr, nullptr) != kOfxStatOK) ++failures;
        ofxhost::PropertySet args;
        args.set_string(kOfxImageEffectPropContext, kOfxImageEffectContextFilter);
        if (plugin.action(kOfxImageEffectActionDescribeInContext, in_context.handle(), &args, nullptr) != kOfxStatOK)
          ++failures;
        ofxhost::Param* look = in_context.params().find("look");
        if (!look || look->type() != kOfxParamTypeChoice || !in_context.params().find("lookValue") ||
            look->props().get_strings(kOfxParamPropChoiceOption) != std::vector<std::string>{"Warm", "Cool", "Mono"})
          ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  // The ids published by all those describes are the list once, not a mix or a repetition.
  Host::instance().clear_messages();
  Instance instance(plugin, kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  EXPECT_EQ(message_texts("created"), (std::vector<std::string>{"kind=" + std::to_string(OFX::eStrChoiceParam) +
                                                                " look=cool options=warm:Warm,cool:Cool,mono:Mono,sepia:Sepia"}));
  ASSERT_EQ(instance.set_param("look", "Mono"), kOfxStatOK);
  EXPECT_EQ(instance.param("lookValue")->value_text(), "mono");
}

}  // namespace
