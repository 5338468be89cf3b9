// The companion programs through the test host: copies of the full edition (and of the probe
// module that carries the fetcher's buttons) with the launcher tests' stand-in program as
// Contents/apps/LutGenerator or Contents/apps/ProfileFetcher. The stand-in records its argv,
// its environment and the preset file it was handed; the tests read that record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <atomic>
#include <thread>

#include "framework/states/StateJson.h"
#include "ofx/api/ofxMessage.h"
#include "ofx/Identity.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

// Container identifier of the full edition: the generator gets it after "-c", and preset file
// names must start with it followed by "_".
constexpr const char* kFullContainer = "org.tessaran.openfx.TessaranQuillmarshGrainFullOpenCL_x86_64.v7";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so
// `read_record` on a missing record gives an empty Record.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates any existing file, so a rewrite never leaves old bytes behind.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Read on every call, so a ScopedEnv on TMPDIR changes the result while it lives; an empty TMPDIR
// counts as unset.
std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Sets or unsets one variable for its lifetime and restores the previous state on destruction: the
// old value if there was one, even an empty one, otherwise unset.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    // A nullopt value unsets the variable rather than setting it empty.
    value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }
  // Copying is deleted so the restore in the destructor runs exactly once per variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// What the stand-in program recorded: NUL-separated tag / value pairs.
struct Record {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  // Every tag other than ARG and ENV, e.g. FILE_TYPE and FILE_MODE; a repeated tag keeps its last
  // value.
  std::map<std::string, std::string> fields;

  // Prefix match on "NAME=" (rfind at position 0), so QT_SCALE_FACTOR does not match
  // QT_SCALE_FACTOR_X; a count above 1 shows a duplicated variable.
  int count_env(const std::string& name) const {
    int n = 0;
    for (const auto& e : env) n += e.rfind(name + "=", 0) == 0;
    return n;
  }
  // Returns the first match; "<unset>" distinguishes a missing variable from one set to an empty
  // string.
  std::string env_value(const std::string& name) const {
    for (const auto& e : env) {
      if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
    }
    return "<unset>";
  }
};

Record read_record(const std::string& path) {
  const std::string data = read_text(path);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each NUL ends a part; bytes after the last NUL are dropped.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\0') {
      parts.push_back(data.substr(start, i - start));
      start = i + 1;
    }
  }
  Record record;
  // Consumes parts in tag/value pairs; with an odd count the final tag has no value and is
  // ignored, and ARG entries keep their order.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i] == "ARG") record.argv.push_back(parts[i + 1]);
    else if (parts[i] == "ENV") record.env.push_back(parts[i + 1]);
    else record.fields[parts[i]] = parts[i + 1];
  }
  return record;
}

// Collects only error-type messages, and only those since the last clear_messages, which is why
// each test clears before pressing.
std::vector<std::string> error_texts() {
  std::vector<std::string> texts;
  for (const auto& m : ofxhost::Host::instance().messages()) {
    if (m.type == kOfxMessageError) texts.push_back(m.text);
  }
  return texts;
}

// Preset files left in the temporary folder.
std::vector<std::string> preset_files() {
  std::vector<std::string> found;
  // Not recursive and matched by extension only, so the symlinks planted by the first test are
  // counted too until removed.
  for (const auto& entry : fs::directory_iterator(temp_folder())) {
    if (entry.path().extension() == tessaran::kPresetExtension) found.push_back(entry.path().string());
  }
  return found;
}

// A copy of `source` whose Contents/apps holds the stand-in as `program`.
std::string bundle_with_program(const std::string& name, const std::string& source, const std::string& program) {
  const std::string bundle = copy_bundle(name, source);
  fs::create_directories(bundle + "/Contents/apps");
  fs::copy_file(TESSARAN_LAUNCH_STUB, bundle + "/Contents/apps/" + program);
  return bundle;
}

class Companions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per test, named after it and emptied first, so a record left by an earlier run
    // cannot satisfy the checks.
    dir_ = temp_folder() + "/companions-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    record_path_ = dir_ + "/record";
    ofxhost::Host::instance().clear_messages();
  }

  // Where the stand-in writes; the program inherits this process's environment.
  std::string dir_;
  std::string record_path_;
};

TEST_F(Companions, LutGeneratorGetsItsCommandLineAndThePresetOfTheCurrentParameters) {
  const std::string bundle = bundle_with_program("companions-lut", TESSARAN_FULL_BUNDLE, "LutGenerator");
  auto instance = make_instance(plugin_at(bundle));
  // The recording program writes its argv, environment and file facts to this path; without it
  // set, `read_record` below would find nothing to read.
  ScopedEnv record("TESSARAN_STUB_RECORD", record_path_);
  // Names the argument whose following value the program keeps a copy of; the test reads that copy
  // back from `record_path_ + ".file"` once the original preset has been removed.
  ScopedEnv keep("TESSARAN_STUB_KEEP_FILE_ARG", "--profile-state-file");
  // Unset in this process, so a QT_SCALE_FACTOR the program sees can only have been added by the
  // launcher; the check that `getenv` still returns null confirms the change stayed out of the
  // test process.
  ScopedEnv qt("QT_SCALE_FACTOR", std::nullopt);

  // Links planted at every name a preset file of this second could have had under a fixed
  // naming: none of them may be followed.
  const std::string victim = dir_ + "/victim";
  write_text(victim, "untouched");
  const std::time_t now = std::time(nullptr);
  // 32 links, one per second from one before now to 30 after, each at
  // `<container>_<seconds>.tspreset`; a file opened by such a name that followed links would
  // overwrite `victim`, which is checked afterwards.
  for (std::time_t t = now - 1; t <= now + 30; ++t) {
    fs::create_symlink(victim, temp_folder() + "/" + kFullContainer + "_" + std::to_string(t) + ".tspreset");
  }

  // Export settings edited just before the export: they ask for no render, so no refresh has
  // read them yet; the export has to.
  ASSERT_EQ(instance->set_param("sizeSelector", "1"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("exportDisableInputTransform", "true"), kOfxStatOK);
  ASSERT_EQ(instance->press("exportButton"), kOfxStatOK);
  EXPECT_EQ(error_texts(), std::vector<std::string>{});

  const Record r = read_record(record_path_);
  // Program path, -c, container, --title, title, --gpu-lib-path, empty value, --installation-path,
  // bundle, --profile-state-file, preset, --scale-mode-off: 12 entries, the preset path at index
  // 10.
  ASSERT_EQ(r.argv.size(), 12u);
  const std::string preset = r.argv[10];
  const std::vector<std::string> expected = {bundle + "/Contents/apps/LutGenerator",
                                             "-c", kFullContainer,
                                             "--title", "Tessaran LUT Generator",
                                             "--gpu-lib-path", "",  // kernels are embedded
                                             "--installation-path", bundle,
                                             "--profile-state-file", preset,
                                             "--scale-mode-off"};
  EXPECT_EQ(r.argv, expected);
  const fs::path preset_path(preset);
  EXPECT_EQ(preset_path.parent_path(), fs::path(temp_folder()));
  const std::string file = preset_path.filename().string();
  EXPECT_EQ(file.rfind(std::string(kFullContainer) + "_", 0), 0u) << file;
  EXPECT_EQ(preset_path.extension(), ".tspreset");

  // The program's environment only.
  EXPECT_EQ(r.count_env("QT_SCALE_FACTOR"), 1);
  EXPECT_EQ(r.env_value("QT_SCALE_FACTOR"), "1");
  EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), nullptr);

  // A private regular file of its own, holding the State as the parameters were at the press.
  EXPECT_EQ(r.fields.at("FILE_TYPE"), "regular");
  EXPECT_EQ(r.fields.at("FILE_MODE"), "600");
  std::istringstream kept(read_text(record_path_ + ".file"));
  const tessaran::expected<tessaran::State> state = tessaran::read_state_json(kept);
  ASSERT_TRUE(state) << state.error().message();
  EXPECT_EQ(state->export_options.options.resolution, 1);
  EXPECT_FALSE(state->export_options.enabled.camera_profile);
  // Grain was never touched, so this checks the State carries the defaults as well as the edits.
  EXPECT_TRUE(state->grain_options.enabled);

  EXPECT_FALSE(fs::exists(preset)) << "removed once the generator has exited";
  EXPECT_EQ(read_text(victim), "untouched");
  // The planted links carry the preset extension, so they are removed before checking that no
  // preset file is left.
  for (std::time_t t = now - 1; t <= now + 30; ++t) {
    fs::remove(temp_folder() + "/" + kFullContainer + "_" + std::to_string(t) + ".tspreset");
  }
  EXPECT_EQ(preset_files(), std::vector<std::string>{});
}

TEST_F(Companions, PresetFileGoesAwayHoweverTheGeneratorEnds) {
  const std::string bundle = bundle_with_program("companions-lut-ends", TESSARAN_FULL_BUNDLE, "LutGenerator");
  const std::string program = bundle + "/Contents/apps/LutGenerator";
  auto instance = make_instance(plugin_at(bundle));
  ScopedEnv record("TESSARAN_STUB_RECORD", record_path_);
  ScopedEnv keep("TESSARAN_STUB_KEEP_FILE_ARG", "--profile-state-file");

  struct Case {
    const char* label;
    // `messages` is the number of error messages the case expects.
    const char* exit_status;  // null: the program cannot be started
    std::size_t messages;
  };
  // How a started generator ends is its own business; a program that cannot be started is
  // the user's to know.
  for (const Case& c : {Case{"exit 0", "0", 0}, Case{"exit 3", "3", 0}, Case{"exit 255", "255", 0},
                        Case{"not executable", nullptr, 1}}) {
    SCOPED_TRACE(c.label);
    ofxhost::Host::instance().clear_messages();
    // Removed so each case reads a record written by its own press.
    fs::remove(record_path_);
    ScopedEnv exit_status("TESSARAN_STUB_EXIT", c.exit_status ? std::optional<std::string>(c.exit_status)
                                                              : std::nullopt);
    // Replaces the program with a script of mode 0644 that cannot be run; this case comes last
    // because the replacement stays for the rest of the loop.
    if (!c.exit_status) {
      fs::remove(program);
      write_text(program, "#!/bin/sh\nexit 0\n");
      ::chmod(program.c_str(), 0644);
    }
    ASSERT_EQ(instance->press("exportButton"), kOfxStatOK);
    const std::vector<std::string> messages = error_texts();
    ASSERT_EQ(messages.size(), c.messages);
    if (c.exit_status) {
      const Record r = read_record(record_path_);
      ASSERT_EQ(r.argv.size(), 12u);
      EXPECT_EQ(r.fields.at("FILE_TYPE"), "regular");
      // The preset is gone whatever the exit status, 0, 3 or 255, and none of them produces a
      // message.
      EXPECT_FALSE(fs::exists(r.argv[10]));
    } else {
      EXPECT_FALSE(fs::exists(record_path_));
      // The message starts with the program path and, further on, names it again as the
      // installation path.
      EXPECT_EQ(messages[0].rfind("LUT Generator: Tessaran error: CreateProcess failed for " + program + " ", 0), 0u)
          << messages[0];
      EXPECT_NE(messages[0].find(" \n\nTessaran installation path: " + program + " \n\n"), std::string::npos);
    }
    EXPECT_EQ(preset_files(), std::vector<std::string>{});
  }
}

TEST_F(Companions, MissingProgramGivesOneMessageNamingItsPath) {
  struct Case {
    const char* label;
    // The built bundles are used as they are, not copied, so no program is present.
    std::string bundle;  // as built: no Contents/apps
    const char* button;
    std::string text;
  };
  const std::string full = TESSARAN_FULL_BUNDLE;
  const std::string probe = TESSARAN_COMPANION_PROBE_FULL;
  const Case cases[] = {
      {"LUT generator", full, "exportButton",
       "LUT Generator: the program is not installed (looked for " + full +
           "/Contents/apps/LutGenerator) \n\nTessaran installation path: " + full + "/Contents/apps/LutGenerator \n\n"},
      {"profile fetcher", probe, "updateButton",
       "Profile fetcher: the program is not installed (looked for " + probe +
           "/Contents/apps/ProfileFetcher) \n\nTessaran installation path: " + probe +
           "/Contents/apps/ProfileFetcher \n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Precondition: without this the "not installed" path would not be the one exercised.
    ASSERT_FALSE(fs::exists(c.bundle + "/Contents/apps"));
    auto instance = make_instance(plugin_at(c.bundle));
    ofxhost::Host::instance().clear_messages();
    ASSERT_EQ(instance->press(c.button), kOfxStatOK);
    EXPECT_EQ(error_texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(preset_files(), std::vector<std::string>{});
  }
}

TEST_F(Companions, PresetFileThatCannotBeCreatedStartsNothing) {
  const std::string bundle = bundle_with_program("companions-lut-no-temp", TESSARAN_FULL_BUNDLE, "LutGenerator");
  // The module takes its temporary folder when it is loaded: one below a plain file.
  const std::string blocked = dir_ + "/plain-file";
  write_text(blocked, "");
  ofxhost::Plugin* plugin = nullptr;
  {
    ScopedEnv tmp("TMPDIR", blocked + "/tmp");
    plugin = &plugin_at(bundle);
  }
  auto instance = make_instance(*plugin);
  ScopedEnv record("TESSARAN_STUB_RECORD", record_path_);
  ASSERT_EQ(instance->press("exportButton"), kOfxStatOK);

  EXPECT_FALSE(fs::exists(record_path_)) << "the generator must not start without its preset";
  const std::vector<std::string> messages = error_texts();
  // One message for the folder and one for the preset file, both ending with the program's
  // location.
  ASSERT_EQ(messages.size(), 2u);
  const std::string location = " \n\nTessaran installation path: " + bundle + "/Contents/apps/LutGenerator \n\n";
  // First the folder, then the file it would have held.
  EXPECT_EQ(messages[0].rfind("LUT Generator: ", 0), 0u);
  EXPECT_NE(messages[0].find(location), std::string::npos);
  EXPECT_EQ(messages[1], "LUT Generator: cannot create a preset file in " + blocked + "/tmp/: Not a directory" + location);
}

struct FetcherCase {
  const char* label;
  std::string bundle;
  const char* button;
  // nullopt unsets the variable; an empty string still counts as set and adds --published-mode, so
  // presence, not value, decides.
  std::optional<std::string> published_mode;  // TESSARAN_TEST_MODE_PROFILES
  std::string container;
  // Appended in order after the fixed arguments, e.g. shipped with published mode gives
  // --published-mode then --disable-print-media.
  std::vector<std::string> extra;             // after "--scale-mode-off"
};

TEST_F(Companions, ProfileFetcherGetsItsCommandLineAndTheCachesAreClearedAfterIt) {
  const std::string full = bundle_with_program("companions-fetch-full", TESSARAN_COMPANION_PROBE_FULL, "ProfileFetcher");
  const std::string shipped =
      bundle_with_program("companions-fetch-shipped", TESSARAN_COMPANION_PROBE_SHIPPED, "ProfileFetcher");
  const std::string full_id = "org.tessaran.test.CompanionProbeFull";
  const std::string shipped_id = "org.tessaran.test.CompanionProbeShipped";
  // With every section the print films exist; the shipped mask (bit 0x40 clear) has none. The
  // title is the instance label, which every edition's instances share.
  const FetcherCase cases[] = {
      {"full, update", full, "updateButton", std::nullopt, full_id, {}},
      {"full, camera download", full, "cameraDownloadButton", std::nullopt, full_id, {}},
      {"full, published mode set empty", full, "updateButton", "", full_id, {"--published-mode"}},
      {"shipped", shipped, "updateButton", std::nullopt, shipped_id, {"--disable-print-media"}},
      {"shipped, published mode", shipped, "cameraDownloadButton", "1", shipped_id,
       {"--published-mode", "--disable-print-media"}},
  };
  ScopedEnv record("TESSARAN_STUB_RECORD", record_path_);
  ScopedEnv qt("QT_SCALE_FACTOR", std::nullopt);
  const std::string cleared = "ProfileFetcher ended: camera and film profile caches cleared";
  for (const FetcherCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh instance per case, since cases switch between the two bundle copies.
    auto instance = make_instance(plugin_at(c.bundle));
    ScopedEnv published("TESSARAN_TEST_MODE_PROFILES", c.published_mode);
    ofxhost::Host::instance().clear_messages();
    fs::remove(record_path_);
    // The log grows across cases; searching from this offset finds only the "cleared" line of this
    // press.
    const std::size_t log_before = plugin_log().size();
    ASSERT_EQ(instance->press(c.button), kOfxStatOK);
    EXPECT_EQ(error_texts(), std::vector<std::string>{});

    const Record r = read_record(record_path_);
    std::vector<std::string> expected = {c.bundle + "/Contents/apps/ProfileFetcher",
                                         "--container", c.container,
                                         "--title", "Tessaran Quillmarsh Grain" + tessaran::ofx::version_text(),
                                         "--scale-mode-off"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(r.argv, expected);
    EXPECT_EQ(r.count_env("QT_SCALE_FACTOR"), 1);
    EXPECT_EQ(r.env_value("QT_SCALE_FACTOR"), "1");
    EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), nullptr);
    EXPECT_NE(plugin_log().find(cleared, log_before), std::string::npos);
  }
}

TEST_F(Companions, RenderWaitsForTheFetcherAndThenRuns) {
  const std::string bundle =
      bundle_with_program("companions-fetch-render", TESSARAN_COMPANION_PROBE_FULL, "ProfileFetcher");
  auto instance = make_instance(plugin_at(bundle));
  ScopedEnv record("TESSARAN_STUB_RECORD", record_path_);
  // The program sleeps 400 ms after recording, leaving a window in which the press is still in
  // progress.
  ScopedEnv sleep("TESSARAN_STUB_SLEEP_MS", "400");
  // With grain off the frame depends only on the source, so finite output is a fair check.
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  const ofxhost::FloatImage source = ramp_frame(32, 16);

  const std::string cleared = "ProfileFetcher ended: camera and film profile caches cleared";
  const std::size_t log_before = plugin_log().size();
  OfxStatus press_status = kOfxStatFailed;
  // The press blocks while the fetcher runs, so it runs on its own thread; `press_status` is read
  // only after `join`.
  std::thread button([&] { press_status = instance->press("updateButton"); });
  // The fetcher has started (it records before it sleeps): the instance is busy with it.
  while (!fs::exists(record_path_)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Not yet logged: the render below starts while the fetcher is still running.
  EXPECT_EQ(plugin_log().find(cleared, log_before), std::string::npos);
  const Rendered out = render(*instance, source, false);
  // The render could only refresh its State once the button's whole edit was done, the
  // completion handler included.
  EXPECT_NE(plugin_log().find(cleared, log_before), std::string::npos);
  // Joined before reading `press_status`, which the thread writes by reference.
  button.join();
  EXPECT_EQ(press_status, kOfxStatOK);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
}

}  // namespace
}  // namespace render_test
