// The test host's two modes and what common Linux hosts do that the kind OFX 1.5 host does not:
// string choices refused, plug-in edits answered at once with nested instance-changed actions,
// frames of a still input reused unless the output is declared frame-varying. Also the row
// layouts of host memory (padding, negative row bytes) and load/describe again from worker
// threads. Driven through small effects on the raw OFX API and the support library's probe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/Environment.h"
#include "ofx/api/ofxMessage.h"
#include "support/Bundle.h"
#include "tools/ofxhost/ImageFile.h"

namespace {

using ofxhost::FloatImage;
using ofxhost::Host;
using ofxhost::HostMode;
using ofxhost::Instance;
using ofxhost::InstanceOptions;
using ofxhost::RenderOptions;

namespace fs = std::filesystem;

// Indices of the effects inside the host-contract bundle, passed to Binary::plugin; the program
// test below uses the same numbers with --plugin (0 for the string-choice effect, 2 for the
// frame-varying one).
constexpr int kStrChoice = 0;
constexpr int kNested = 1;
constexpr int kVarying = 2;

// Any mode other than Common is labelled "ofx15"; the text only names the mode in SCOPED_TRACE
// output.
const char* mode_name(HostMode mode) { return mode == HostMode::Common ? "common" : "ofx15"; }

// The raw-API effects in one mode. The system loads a file once per process, and a plug-in keeps
// one host, so the Ofx15 mode loads its own copy of the bundle.
ofxhost::Binary& contract(HostMode mode) {
  static std::mutex mutex;
  // The map is allocated with new and never freed, so the loaded binaries stay alive until the
  // process ends and no destructor runs for them at exit.
  static auto& loaded = *new std::map<HostMode, std::unique_ptr<ofxhost::Binary>>;
  // One lock covers the lookup and the first load, so two callers asking for the same mode at once
  // get one Binary rather than two.
  std::lock_guard lock(mutex);
  // operator[] inserts an empty pointer the first time a mode is asked for; a null slot means that
  // mode has not been loaded yet.
  auto& slot = loaded[mode];
  if (!slot) {
    std::string path = tessaran::test::test_bundle_path("TessaranHostContract");
    if (mode == HostMode::Ofx15) {
      const fs::path copy = fs::path(tessaran::temp_directory()) / "host-contract-ofx15" / fs::path(path).filename();
      // The earlier copy is removed first because fs::copy with only the recursive option fails on
      // files that already exist.
      fs::remove_all(copy.parent_path());
      fs::create_directories(copy.parent_path());
      fs::copy(path, copy, fs::copy_options::recursive);
      path = copy.string();
    }
    // Here the mode is passed explicitly, while Binary(path) in the first test takes whatever mode
    // the host is set to at that moment.
    slot = std::make_unique<ofxhost::Binary>(path, mode);
  }
  return *slot;
}

ofxhost::Plugin& contract(HostMode mode, int which) { return contract(mode).plugin(which); }

// The probe is always loaded through the shared helper with the OFX 1.5 host, in either test that
// uses it.
ofxhost::Plugin& probe_plugin() { return tessaran::test::test_bundle("TessaranProbe", HostMode::Ofx15).plugin(0); }

// Runs `body` on a thread of its own and fails (ending the program) when it does not finish in
// time: a host that deadlocks must not hang the suite.
void within_time_limit(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(120)) {
  // The promise is shared with the detached thread, so it stays valid whichever side finishes
  // first, including after this function has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([body, done] {
    body();
    done->set_value();
  }).detach();
  // The future becomes ready only once set_value runs, that is, once body has returned.
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the host did not come back within " << limit.count() << " s (deadlock?)";
    // std::_Exit neither flushes stdio buffers nor runs exit handlers or unwinds, so the failure
    // text is flushed by hand and a thread stuck inside the host cannot block shutdown.
    std::fflush(stdout);
    std::_Exit(1);
  }
}

std::string thread_text() {
  std::ostringstream out;
  // The hash of the thread id is compared with the thread= text the effects report, so equal text
  // means the action ran on this same thread.
  out << std::hash<std::thread::id>{}(std::this_thread::get_id());
  return out.str();
}

// The effects' reports since the messages were last cleared, as "id: text".
std::vector<std::string> reports(std::initializer_list<const char*> ids) {
  // Results follow the order of the host's messages, not the order of `ids`; an id listed twice
  // adds each matching message twice.
  std::vector<std::string> found;
  for (const auto& m : Host::instance().messages())
    for (const char* id : ids)
      if (m.id == id) found.push_back(m.id + ": " + m.text);
  return found;
}

FloatImage host_ramp(int w, int h) {
  // Red runs from 0.5 to just under 1.5 across x, green from 0 to under 1 down y, blue steps in
  // fifths, and alpha is 0.75 only where x and y are both odd (e.g. (1,1)), else 0.25.
  FloatImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = image.pixel(x, y);
      p[0] = 0.5f + x / float(w);
      p[1] = y / float(h);
      p[2] = (x + 3 * y) % 5 / 5.f;
      p[3] = 0.25f + 0.5f * ((x * y) % 2);
    }
  return image;
}

// Inside `window` source x gain (alpha kept), outside it `fill`.
void expect_host_gain(const FloatImage& source, const FloatImage& output, float gain, OfxRectI window, float fill) {
  // Floats are compared exactly; this holds because the gains used (0.5, 1, 2) scale by a power of
  // two, which is exact in float.
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      // The window is half-open: x2 and y2 lie outside it.
      const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
      for (int c = 0; c < 4; ++c) {
        const float want = inside ? (c < 3 ? source.pixel(x, y)[c] * gain : source.pixel(x, y)[c]) : fill;
        ASSERT_EQ(output.pixel(x, y)[c], want) << "pixel " << x << "," << y << " channel " << c;
      }
    }
}

TEST(TestHost, EachBinaryKeepsTheModeItWasLoadedWith) {
  // Common is the mode the host starts in, and the two modes report different string-choice
  // support and hand out distinct host structs.
  EXPECT_EQ(Host::instance().mode(), HostMode::Common);
  EXPECT_EQ(Host::instance().props(HostMode::Common).get_int(kOfxParamHostPropSupportsStrChoice, 0, -1), 0);
  EXPECT_EQ(Host::instance().props(HostMode::Ofx15).get_int(kOfxParamHostPropSupportsStrChoice, 0, -1), 1);
  EXPECT_NE(Host::instance().ofx_host(HostMode::Common)->host, Host::instance().ofx_host(HostMode::Ofx15)->host);

  const std::string path = tessaran::test::test_bundle_path("TessaranHostContract");
  for (HostMode mode : {HostMode::Ofx15, HostMode::Common}) {
    SCOPED_TRACE(mode_name(mode));
    // set_mode changes the mode that new Binary objects take; the loop ends on Common, so the
    // default is back in place for later tests, as checked below.
    Host::instance().set_mode(mode);
    ofxhost::Binary binary(path);
    EXPECT_EQ(binary.mode(), mode);
    EXPECT_EQ(binary.plugin(kNested).mode(), mode);
  }
  EXPECT_EQ(Host::instance().mode(), HostMode::Common);
  // Both at once in one process, each with its own host description.
  EXPECT_EQ(contract(HostMode::Common, kNested).mode(), HostMode::Common);
  EXPECT_EQ(contract(HostMode::Ofx15, kNested).mode(), HostMode::Ofx15);
}

TEST(TestHost, CommonModeRefusesStringChoicesAsCommonHostsDo) {
  const std::string message = "Parameter look has unknown OFX type OfxParamTypeStrChoice";
  struct Case {
    HostMode mode;
    OfxStatus status;
    bool message;
  };
  // Common must refuse the effect with kOfxStatErrUnsupported and log the error, while Ofx15 must
  // accept it and log nothing.
  for (const Case& c : {Case{HostMode::Common, kOfxStatErrUnsupported, true}, Case{HostMode::Ofx15, kOfxStatOK, false}}) {
    SCOPED_TRACE(mode_name(c.mode));
    // Cleared each round so only this mode's messages are searched.
    Host::instance().clear_messages();
    ofxhost::Plugin& plugin = contract(c.mode, kStrChoice);
    ASSERT_EQ(plugin.load_and_describe(), kOfxStatOK);
    // Starts as Failed so a call that never writes the status cannot pass as OK.
    OfxStatus status = kOfxStatFailed;
    ofxhost::Effect* effect = plugin.context_descriptor(kOfxImageEffectContextFilter, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(effect != nullptr, c.status == kOfxStatOK);
    bool logged = false;
    for (const auto& m : Host::instance().messages())
      logged = logged || (m.type == kOfxMessageError && m.text == message);
    EXPECT_EQ(logged, c.message);
    // Creating an instance must fail or succeed with the same status as the describe-in-context
    // step.
    Instance instance(plugin, kOfxImageEffectContextFilter);
    EXPECT_EQ(instance.status(), c.status);
  }
}

TEST(TestHost, CommonModeAnswersPluginEditsAtOnceOnTheSameThread) {
  // The nested actions run on the caller's thread, so a host that waited for itself would hang
  // here rather than fail without the time limit.
  within_time_limit([] {
    for (HostMode mode : {HostMode::Common, HostMode::Ofx15}) {
      SCOPED_TRACE(mode_name(mode));
      // Taken on the worker thread of within_time_limit, which is where every action below is
      // expected to run.
      const std::string thread = thread_text();
      const bool common = mode == HostMode::Common;
      Host::instance().clear_messages();
      Instance instance(contract(mode, kNested), kOfxImageEffectContextFilter);
      ASSERT_EQ(instance.status(), kOfxStatOK);
      // The edit made while the instance is created is answered before create-instance ends.
      std::vector<std::string> created = {"created: thread=" + thread};
      // In common mode the edit of c made during create-instance is answered first, so its
      // begin/changed/end reports come before "created" and are inserted at the front.
      if (common)
        created.insert(created.begin(),
                       {"begin: reason=OfxChangePluginEdited depth=0",
                        "changed: name=c type=OfxTypeParameter reason=OfxChangePluginEdited time=0 scale=1,1 depth=1 "
                        "creating=1 thread=" + thread,
                        "end: reason=OfxChangePluginEdited depth=0"});
      EXPECT_EQ(reports({"created", "begin", "changed", "end"}), created);
      EXPECT_EQ(instance.param("c")->value_text(), "5");

      Host::instance().clear_messages();
      // The user edit of a makes the effect set b inside its instance-changed action ("set: b
      // depth=1").
      ASSERT_EQ(instance.set_param("a", "2"), kOfxStatOK);
      std::vector<std::string> edited = {
          "begin: reason=OfxChangeUserEdited depth=0",
          "changed: name=a type=OfxTypeParameter reason=OfxChangeUserEdited time=0 scale=1,1 depth=1 creating=0 thread=" +
              thread,
          "set: b depth=1",
          "end: reason=OfxChangeUserEdited depth=0",
      };
      // In common mode the edit of b is answered before the effect's set call returns, so its
      // nested reports at depth 1 and 2 sit between "changed a" and "set: b", from index 2 on.
      if (common)
        edited.insert(edited.begin() + 2,
                      {"begin: reason=OfxChangePluginEdited depth=1",
                       "changed: name=b type=OfxTypeParameter reason=OfxChangePluginEdited time=3 scale=1,1 depth=2 "
                       "creating=0 thread=" + thread,
                       "end: reason=OfxChangePluginEdited depth=1"});
      EXPECT_EQ(reports({"begin", "changed", "set", "end"}), edited);
      // b carries the value 4 at time 3, the time reported for its nested change.
      EXPECT_EQ(instance.param("b")->numbers_at(3), std::vector<double>{4});
    }
  });
}

TEST(TestHost, HostMemoryRowLayoutsGiveTheSamePixels) {
  // Loaded once before the cases so every Instance below works from a described plug-in.
  ASSERT_EQ(probe_plugin().load_and_describe(), kOfxStatOK);
  // Red 0 at (0, 0), where the raw-API effect writes the time (0).
  FloatImage source = host_ramp(29, 17);
  // Zeroed because the raw-API effect writes the time 0 into that red, and 0 x gain keeps the
  // expected value equal to what the effect writes.
  source.pixel(0, 0)[0] = 0.f;
  struct Case {
    bool opencl;
    int source_padding, output_padding;
    bool source_bottom_up, output_bottom_up;
    std::optional<OfxRectI> window;
  };
  // Cases pair padding and row order of source and output in several combinations, two with a
  // partial window; the last case runs only the probe.
  const Case cases[] = {
      {false, 0, 0, false, false, std::nullopt},  {false, 32, 48, false, false, std::nullopt},
      {false, 0, 0, true, true, std::nullopt},    {false, 16, 64, true, false, std::nullopt},
      {false, 0, 32, false, true, OfxRectI{2, 3, 20, 15}}, {false, 48, 16, true, true, OfxRectI{0, 5, 29, 6}},
      {true, 32, 16, true, true, std::nullopt},  // OpenCL buffers keep positive row bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.opencl ? "opencl" : "host memory") << " padding " << c.source_padding << "/"
                                    << c.output_padding << " bottom-up " << c.source_bottom_up << "/"
                                    << c.output_bottom_up);
    RenderOptions options;
    options.opencl = c.opencl;
    options.window = c.window;
    options.source_row_padding = c.source_padding;
    options.output_row_padding = c.output_padding;
    options.source_bottom_up = c.source_bottom_up;
    options.output_bottom_up = c.output_bottom_up;
    const OfxRectI window = c.window.value_or(OfxRectI{0, 0, source.width, source.height});
    {
      Instance instance(probe_plugin(), kOfxImageEffectContextFilter);
      ASSERT_EQ(instance.set_param("gain", "0.5"), kOfxStatOK);
      // Filled with -3 so that pixels outside the render window, which must stay untouched, can be
      // told apart from rendered ones.
      FloatImage output(source.width, source.height, -3.f);
      ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
      expect_host_gain(source, output, 0.5f, window, -3.f);
      EXPECT_TRUE(instance.last_output_padding_intact());
    }
    // The raw-API effect part below is run for host memory only.
    if (c.opencl) continue;
    // The raw-API effect in the default mode tells the row bytes it was handed.
    Host::instance().clear_messages();
    Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.set_param("gain", "0.5"), kOfxStatOK);
    // Time 0 keeps the red of (0, 0) at the zero set above.
    options.time = 0;
    FloatImage output(source.width, source.height, -3.f);
    ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
    // Four floats of four bytes each give 16 bytes per pixel: width 29 packs 464 bytes, so padding
    // 16 bottom-up gives -480 and padding 64 top-down gives 528.
    const int packed = source.width * 16;
    const int source_rows = (c.source_bottom_up ? -1 : 1) * (packed + c.source_padding);
    const int output_rows = (c.output_bottom_up ? -1 : 1) * (packed + c.output_padding);
    EXPECT_EQ(reports({"rows"}), std::vector<std::string>{"rows: source=" + std::to_string(source_rows) +
                                                          " output=" + std::to_string(output_rows)});
    expect_host_gain(source, output, 0.5f, window, -3.f);
  }
  // Every image handed out during all cases must have been given back.
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(TestHost, WritingIntoTheOutputPaddingIsCaught) {
  const FloatImage source = host_ramp(9, 7);
  for (bool bottom_up : {false, true}) {
    SCOPED_TRACE(bottom_up ? "bottom-up" : "top-down");
    InstanceOptions moving;
    // A moving source makes each render call the plug-in, so the second render below truly runs
    // with spill set.
    moving.source_frame_varying = true;
    Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter, moving);
    ASSERT_EQ(instance.status(), kOfxStatOK);
    RenderOptions options;
    options.opencl = false;
    options.output_row_padding = 32;
    options.output_bottom_up = bottom_up;
    FloatImage output(source.width, source.height);
    ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
    EXPECT_TRUE(instance.last_output_padding_intact());
    // With spill set the render still returns OK; only the padding check reveals that bytes past
    // the row were written.
    ASSERT_EQ(instance.set_param("spill", "true"), kOfxStatOK);
    ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
    EXPECT_FALSE(instance.last_output_padding_intact());
    // The pixels themselves are right: source x 1, and the time (0) in the red of (0, 0).
    FloatImage expected = source;
    expected.pixel(0, 0)[0] = 0.f;
    EXPECT_EQ(output.pixels, expected.pixels);
  }
}

TEST(TestHost, ClipPreferencesArePrefilledAsTheHostSupportLibraryDoes) {
  Host::instance().clear_messages();
  Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  // The report is the preferences as filled in before the effect's get-clip-preferences action
  // changes anything.
  const std::string prefilled =
      "prefs: varying=0 continuous=0 premult=OfxImageAlphaPremultiplied "
      "Source=OfxImageComponentRGBA/OfxBitDepthFloat/1 Output=OfxImageComponentRGBA/OfxBitDepthFloat/1";
  EXPECT_EQ(reports({"prefs"}), std::vector<std::string>{prefilled});
  EXPECT_FALSE(instance.output_frame_varying());
  // "varying" is the only slave parameter, so only it makes the host ask for clip preferences
  // again.
  EXPECT_EQ(instance.effect().props().get_strings(kOfxImageEffectPropClipPreferencesSlaveParam),
            std::vector<std::string>{"varying"});
  EXPECT_EQ(instance.effect().find_clip(kOfxImageEffectSimpleSourceClipName)->props().get_int(kOfxImageEffectFrameVarying, 0, -1), 0);

  // Only a slave parameter asks again; the answer switches the output to frame-varying.
  ASSERT_EQ(instance.set_param("gain", "2"), kOfxStatOK);
  // Messages were not cleared, so a count still at 1 means the gain edit caused no new preferences
  // request.
  EXPECT_EQ(reports({"prefs"}).size(), 1u);
  ASSERT_EQ(instance.set_param("varying", "true"), kOfxStatOK);
  EXPECT_EQ(reports({"prefs"}).size(), 2u);
  EXPECT_TRUE(instance.output_frame_varying());
  EXPECT_EQ(instance.effect().find_clip(kOfxImageEffectOutputClipName)->props().get_int(kOfxImageEffectFrameVarying), 1);
}

// Renders at the given times; returns the red of pixel (0, 0) of each, which holds the time of
// the render that made the frame.
std::vector<float> times_shown(Instance& instance, const FloatImage& source, std::initializer_list<double> times) {
  // Each frame gets a fresh output, so a reused frame can only show an old time if the host copies
  // it in.
  std::vector<float> shown;
  for (double t : times) {
    FloatImage output(source.width, source.height);
    RenderOptions options;
    options.opencl = false;
    options.time = t;
    EXPECT_EQ(instance.render(&source, output, options), kOfxStatOK);
    shown.push_back(output.pixel(0, 0)[0]);
    // The rest of the frame is always the source x gain.
    EXPECT_EQ(output.pixel(3, 2)[1], source.pixel(3, 2)[1] * std::stof(instance.param("gain")->value_text()));
  }
  return shown;
}

TEST(TestHost, FramesOfAStillInputAreReusedUnlessTheOutputVaries) {
  const FloatImage still = host_ramp(8, 6);
  {
    SCOPED_TRACE("common, still input");
    Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter);
    // A still input in common mode: one render at time 0 serves times 1 and 2, so red stays 0.
    EXPECT_EQ(times_shown(instance, still, {0, 1, 2}), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(instance.render_actions(), 1);
    // A parameter edit renders again, once.
    ASSERT_EQ(instance.set_param("gain", "2"), kOfxStatOK);
    // After the gain edit the render at time 3 is reused at time 4, so two render actions in all.
    EXPECT_EQ(times_shown(instance, still, {3, 4}), (std::vector<float>{3, 3}));
    EXPECT_EQ(instance.render_actions(), 2);
    // Declared frame-varying: every frame reaches the plug-in.
    ASSERT_EQ(instance.set_param("varying", "true"), kOfxStatOK);
    EXPECT_EQ(times_shown(instance, still, {5, 6, 6}), (std::vector<float>{5, 6, 6}));
    // 2 + 3: once output is frame-varying even the repeated time 6 renders again.
    EXPECT_EQ(instance.render_actions(), 5);
  }
  {
    SCOPED_TRACE("common, moving input");
    InstanceOptions moving;
    moving.source_frame_varying = true;
    Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter, moving);
    // The moving-input option marks the source clip as frame-varying, and then each time renders.
    EXPECT_EQ(instance.effect().find_clip(kOfxImageEffectSimpleSourceClipName)->props().get_int(kOfxImageEffectFrameVarying), 1);
    EXPECT_EQ(times_shown(instance, still, {0, 1, 2}), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(instance.render_actions(), 3);
  }
  {
    SCOPED_TRACE("ofx15, still input");
    Instance instance(contract(HostMode::Ofx15, kVarying), kOfxImageEffectContextFilter);
    // The OFX 1.5 host never reuses frames, so a still input still renders three times.
    EXPECT_EQ(times_shown(instance, still, {0, 1, 2}), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(instance.render_actions(), 3);
  }
}

TEST(TestHost, AReusedFrameNeedsTheSameInputsAsTheRenderThatMadeIt) {
  const FloatImage still = host_ramp(10, 8);
  struct Case {
    const char* what;
    std::function<void(Instance&, FloatImage&, RenderOptions&)> change;
    bool renders_again;
  };
  // Only a change of time or no change at all lets the frame be reused; every change to a
  // parameter, source pixel, bounds, window or row layout must render again.
  const Case cases[] = {
      {"the time", [](Instance&, FloatImage&, RenderOptions& o) { o.time = 7; }, false},
      {"nothing", [](Instance&, FloatImage&, RenderOptions&) {}, false},
      {"a value set by the host", [](Instance& i, FloatImage&, RenderOptions&) { i.set_param("gain", "3"); }, true},
      {"a value set directly", [](Instance& i, FloatImage&, RenderOptions&) { i.param("spill")->set_numbers({0}, 0, true); }, true},
      {"a source pixel", [](Instance&, FloatImage& s, RenderOptions&) { s.pixel(4, 4)[2] += 0.25f; }, true},
      {"the source bounds", [](Instance&, FloatImage& s, RenderOptions& o) { o.source_bounds = OfxRectI{1, 0, s.width + 1, s.height}; }, true},
      {"the render window", [](Instance&, FloatImage&, RenderOptions& o) { o.window = OfxRectI{0, 0, 5, 5}; }, true},
      {"the row padding", [](Instance&, FloatImage&, RenderOptions& o) { o.output_row_padding = 16; }, true},
      {"the row order", [](Instance&, FloatImage&, RenderOptions& o) { o.source_bottom_up = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance instance(contract(HostMode::Common, kVarying), kOfxImageEffectContextFilter);
    FloatImage source = still;
    RenderOptions options;
    options.opencl = false;
    FloatImage first(source.width, source.height);
    ASSERT_EQ(instance.render(&source, first, options), kOfxStatOK);
    c.change(instance, source, options);
    // Prefilled with -1 so a reused frame must be written out in full to equal the first render.
    FloatImage second(source.width, source.height, -1.f);
    ASSERT_EQ(instance.render(&source, second, options), kOfxStatOK);
    EXPECT_EQ(instance.render_actions(), c.renders_again ? 2 : 1);
    if (!c.renders_again) {
      EXPECT_EQ(second.pixels, first.pixels);
    }
  }
}

// Eight threads at once, a few rounds: each loads and describes the plug-in again, then creates
// an instance, renders and destroys it, as hosts do from their worker threads.
void describe_again_on_eight_threads(ofxhost::Plugin& plugin, bool opencl_too) {
  // Loaded and described once on this thread before the workers describe it again.
  ASSERT_EQ(plugin.load_and_describe(), kOfxStatOK);
  const FloatImage source = host_ramp(24, 16);
  within_time_limit([&] {
    for (int round = 0; round < 4; ++round) {
      std::vector<std::thread> threads;
      // Shared by the eight workers of a round; each counts its own failures without a lock.
      std::atomic<int> failures{0};
      for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
          if (plugin.describe_again(kOfxImageEffectContextFilter) != kOfxStatOK) ++failures;
          InstanceOptions moving;
          moving.source_frame_varying = true;
          Instance instance(plugin, kOfxImageEffectContextFilter, moving);
          // A failed instance or parameter set ends the thread early, counted once, with no
          // render.
          if (instance.status() != kOfxStatOK || instance.set_param("gain", "0.5") != kOfxStatOK) {
            ++failures;
            return;
          }
          FloatImage output(source.width, source.height);
          RenderOptions options;
          // With OpenCL allowed, even-numbered threads use it; every third thread (0, 3, 6) also
          // gets a bottom-up source.
          options.opencl = opencl_too && t % 2 == 0;
          options.time = round;
          options.source_bottom_up = t % 3 == 0;
          if (instance.render(&source, output, options) != kOfxStatOK) ++failures;
          // Green at (5, 7) must equal the source x 0.5 exactly, showing the gain reached the
          // render.
          if (output.pixel(5, 7)[1] != source.pixel(5, 7)[1] * 0.5f) ++failures;
        });
      // All threads are joined before the count is read, so each failure is counted in its own
      // round.
      for (auto& thread : threads) thread.join();
      EXPECT_EQ(failures.load(), 0) << "round " << round;
    }
  });
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(TestHost, DescribeAgainFromWorkerThreadsWhileInstancesRender) {
  // The raw-API effect is run on host memory only; the probe variant below also uses OpenCL.
  describe_again_on_eight_threads(contract(HostMode::Common, kVarying), false);
}

// The same through the support library: its load must stand being run again while other
// instances render.
TEST(TestHost, TheSupportLibraryLoadsAgainFromWorkerThreads) { describe_again_on_eight_threads(probe_plugin(), true); }

// The program in the default mode (the shared helper asks for the OFX 1.5 host).
int run_common_ofxhost(const std::string& arguments, std::string& output) {
  output.clear();
  // popen runs the command through the shell; standard error is thrown away, so `output` holds
  // only standard output.
  FILE* pipe = popen((std::string(TESSARAN_OFXHOST) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  // Gives the program's exit code, or -1 when it did not exit normally or could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TestHost, TheProgramTakesTheModeRowLayoutsAndMovingInputs) {
  const std::string dir = tessaran::temp_directory() + "/host-program";
  fs::create_directories(dir);
  const FloatImage source = host_ramp(12, 9);
  // The input is written once and read by every run below.
  ofxhost::write_image(dir + "/in.tif", source);
  const std::string contract_path = tessaran::test::test_bundle_path("TessaranHostContract");
  std::string output;

  // Describing the string-choice effect fails in the default mode and passes with --ofx15.
  EXPECT_NE(run_common_ofxhost("describe " + contract_path + " --plugin 0 --context filter", output), 0);
  // Because standard error is discarded, the refusal text must appear on standard output to be
  // found.
  EXPECT_NE(output.find("Parameter look has unknown OFX type OfxParamTypeStrChoice"), std::string::npos) << output;
  EXPECT_EQ(run_common_ofxhost("describe " + contract_path + " --plugin 0 --context filter --ofx15", output), 0) << output;

  // Frames of a still input are reused in the default mode; a moving input or --ofx15 renders each.
  struct Case {
    const char* flags;
    int render_actions;
  };
  // Three frames of a still input: the default mode renders once, while a moving source or --ofx15
  // renders all three.
  for (const Case& c : {Case{"", 1}, Case{" --varying-source", 3}, Case{" --ofx15", 3}}) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(run_common_ofxhost("render " + contract_path + " --plugin 2 --host-memory --frames 3 --input " + dir +
                                     "/in.tif --output " + dir + "/out.tif" + c.flags,
                                 output),
              0)
        << output;
    EXPECT_EQ(ofxhost::Json::parse(output)["render_actions"], c.render_actions);
  }

  // Padded bottom-up rows give the packed result and leave the padding alone.
  ASSERT_EQ(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") +
                                            " --host-memory --bottom-up --row-padding 48 --set gain=0.5 --input " + dir +
                                            "/in.tif --output " + dir + "/probe.tif",
                                        output),
            0)
      << output;
  EXPECT_EQ(ofxhost::Json::parse(output)["output_padding_intact"], true);
  // The window covers the whole image, so the fill value 0 is never checked.
  expect_host_gain(source, ofxhost::read_image(dir + "/probe.tif"), 0.5f, OfxRectI{0, 0, source.width, source.height}, 0.f);
}

}  // namespace
