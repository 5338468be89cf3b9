/*
 * Tests the platform helpers: UTF-8 and wide text conversion, reading variables, the temporary and
 * user-local folder rules, access checks, directory creation and opening files. Each
 * test::ScopedEnv sets or unsets one variable until its scope ends, so the nested scopes below can
 * stack several settings. Calls that return an Error give a false one on success and a numbered
 * one on failure, which the tests compare by value and message.
 */
#include "common/Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/support/Files.h"

namespace tessaran {
namespace {

TEST(Environment, Utf8AndWideTextRoundTrip) {
  const std::string text = "Grüße, Ωmega ✓ 𝄞 /Contents/apps";
  const std::wstring wide = to_wide(text);
  EXPECT_EQ(wide, L"Grüße, Ωmega ✓ 𝄞 /Contents/apps");
  EXPECT_EQ(to_utf8(wide), text);
  EXPECT_EQ(to_wide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(to_wide(std::string("ab\0cd", 5)), L"ab");  // stops at the first null character
}

TEST(Environment, Variables) {
  test::ScopedEnv unset("TESSARAN_NOT_SET_ANYWHERE", std::nullopt);
  EXPECT_EQ(get_env("TESSARAN_NOT_SET_ANYWHERE"), "");
  test::ScopedEnv set("TESSARAN_SET_HERE", "välue with blanks");
  EXPECT_EQ(get_env("TESSARAN_SET_HERE"), "välue with blanks");
  {
    // An empty TMPDIR counts as unset and falls back to /tmp.
    test::ScopedEnv tmp("TMPDIR", "");
    EXPECT_EQ(temp_directory(), "/tmp");
  }
  {
    // Precedence, added lowest first: HOME plus .local/share, then XDG_DATA_HOME, then
    // TESSARAN_USER_LOCAL, each taking over once it is set.
    test::ScopedEnv root("TESSARAN_USER_LOCAL", std::nullopt);
    test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv home("HOME", "/home/ünï");
    EXPECT_EQ(user_local_directory(), "/home/ünï/.local/share");
    test::ScopedEnv xdg_set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(user_local_directory(), "/data");
    test::ScopedEnv root_set("TESSARAN_USER_LOCAL", "/override");
    EXPECT_EQ(user_local_directory(), "/override");
  }
}

TEST(Environment, FileAccess) {
  const std::string dir = test::fresh_directory("access");
  // Mode 0 on an existing directory passes.
  EXPECT_FALSE(check_file_access(dir, 0));
  const std::string missing = dir + "/missing ü.db";
  // A missing file gives 605, with the path inside the formatted message.
  const Error error = check_file_access(missing, 4);
  EXPECT_EQ(error.value(), 605);
  EXPECT_EQ(error.message(),
            "Tessaran error: File " + missing + " could not be found or has no certain permissions");

  const std::string file = dir + "/read only.db";
  test::write_file(file, "x");
  ::chmod(file.c_str(), 0444);
  // A 0444 file passes mode 4 but fails mode 6 below.
  EXPECT_FALSE(check_file_access(file, 4));
  if (::geteuid() != 0) {  // root may write anyway
    EXPECT_EQ(check_file_access(file, 6).value(), 605);
  }
}

TEST(Environment, MakeDirectories) {
  const std::string dir = test::fresh_directory("mkdirs");
  const std::string nested = dir + "/a/b ü/c";
  // Creates every missing level at once; a path that already exists is not an error.
  EXPECT_FALSE(make_directories(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_FALSE(make_directories(nested));  // already there

  test::write_file(dir + "/file", "x");
  // A regular file in the middle of the path gives 400 carrying the system's not_a_directory text.
  const Error below_file = make_directories(dir + "/file/sub");
  EXPECT_EQ(below_file.value(), 400);
  EXPECT_EQ(below_file.message(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(make_directories(dir + "/file").value(), 400);
  // The empty path also gives 400.
  EXPECT_EQ(make_directories("").value(), 400);
}

TEST(Environment, OpenFile) {
  const std::string path = test::fresh_directory("open") + "/ünï.txt";
  // Append mode creates the file at a non-ASCII path.
  std::FILE* out = open_file(path, "ab");
  ASSERT_NE(out, nullptr);
  std::fputs("abc", out);
  std::fclose(out);
  EXPECT_EQ(test::read_file(path), "abc");
  // A path under a missing folder gives nullptr rather than an error.
  EXPECT_EQ(open_file(path + ".missing/x", "rb"), nullptr);
}

}  // namespace
}  // namespace tessaran
