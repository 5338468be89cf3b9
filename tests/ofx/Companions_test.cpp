// The companion-program launches in this process: the preset file's creation, and what the
// launches do when the program, the bundle or the storage container is missing (the stand-in
// program of the launcher tests shows whether anything was started). Launches through the
// bundle are in tests/render/Companions_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "framework/states/State.h"
#include "ofx/Companions.h"
#include "framework/catalogue/User.h"
#include "support/Bundle.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaran::ofx;

std::string fresh(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/companions-" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(Companions, PresetFilesAreNewPrivateAndWhole) {
  const std::string dir = fresh("preset-files");
  // Far bigger than one write of a pipe or socket would take, so a short write would show.
  std::string text(3 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);

  const mode_t old_mask = ::umask(0);  // the file's mode must not depend on the caller's umask
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    const auto path = create_preset_file(dir + "/", "org.example.v7", text);
    ASSERT_TRUE(path) << path.error().message();
    names.insert(*path);
    const std::string name = fs::path(*path).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(org\.example\.v7_[0-9]+_[A-Za-z0-9]{6}\.tspreset)"))) << name;
    struct stat info {};
    ASSERT_EQ(::lstat(path->c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(tessaran::test::read_file(*path), text);
  }
  ::umask(old_mask);
  EXPECT_EQ(names.size(), 3u) << "each call a name of its own, also within one second";

  // A folder that is not there: an error naming it, and nothing made.
  const auto missing = create_preset_file(dir + "/absent/", "org.example.v7", text);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), 400);
  EXPECT_NE(missing.error().message().find(dir + "/absent/"), std::string::npos) << missing.error().message();
  EXPECT_FALSE(fs::exists(dir + "/absent"));
  EXPECT_EQ(files_in(dir).size(), 3u);
}

TEST(Companions, ProgramPathsBelowTheBundle) {
  EXPECT_EQ(companion_program_path("/usr/OFX/Plugins/T.ofx.bundle", kLutGeneratorProgram),
            "/usr/OFX/Plugins/T.ofx.bundle/Contents/apps/LutGenerator");
  EXPECT_EQ(companion_program_path("/b", kProfileFetcherProgram), "/b/Contents/apps/ProfileFetcher");
  // Never resolved against the filesystem root when the bundle is unknown.
  EXPECT_EQ(companion_program_path("", kLutGeneratorProgram), "Contents/apps/LutGenerator");
  EXPECT_EQ(temporary_folder().back(), '/');
}

TEST(Companions, LaunchesThatCannotGoAheadStartNothing) {
  const std::string dir = fresh("cannot-go-ahead");
  const std::string bundle = dir + "/T.ofx.bundle";
  fs::create_directories(bundle + "/Contents/apps");
  for (const char* program : {kLutGeneratorProgram, kProfileFetcherProgram}) {
    fs::copy_file(TESSARAN_LAUNCH_STUB, bundle + "/Contents/apps/" + program);
  }
  const std::string temp = dir + "/tmp/";
  const std::string record = dir + "/record";
  ::setenv("TESSARAN_STUB_RECORD", record.c_str(), 1);
  auto user = std::make_shared<tessaran::platform::User>("org.example.companions.v7", 12);

  struct Case {
    const char* label;
    bool lut_generator;
    std::string installation;
    bool with_user;
    std::vector<std::string> messages;
  };
  const std::string outside = "the program cannot be found: the plug-in module is not inside an OFX bundle";
  const Case cases[] = {
      {"generator outside a bundle", true, "", true,
       {"LUT Generator: " + outside + " \n\nTessaran installation path: Contents/apps/LutGenerator \n\n"}},
      {"generator without container", true, bundle, false,
       {"LUT Generator: user container error \n\nTessaran installation path: " + bundle +
        "/Contents/apps/LutGenerator \n\n"}},
      {"fetcher outside a bundle", false, "", true,
       {"Profile fetcher: " + outside + " \n\nTessaran installation path: Contents/apps/ProfileFetcher \n\n"}},
      // The fetcher stops without a word: its buttons exist only with a container.
      {"fetcher without container", false, bundle, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> messages;
    const CompanionSetup setup{c.installation, temp, c.with_user ? user : nullptr,
                               [&](const std::string& text) { messages.push_back(text); }};
    if (c.lut_generator) {
      run_lut_generator(setup, tessaran::State{}, "");
    } else {
      run_profile_fetcher(setup, "Tessaran", 65797);
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_FALSE(fs::exists(record)) << "nothing started";
    EXPECT_FALSE(fs::exists(temp)) << "no preset file, not even its folder";
  }

  // With everything in place the same setup does start the program.
  std::vector<std::string> messages;
  run_profile_fetcher({bundle, temp, user, [&](const std::string& text) { messages.push_back(text); }}, "Tessaran",
                      65797);
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(record));
  ::unsetenv("TESSARAN_STUB_RECORD");
}

}  // namespace
