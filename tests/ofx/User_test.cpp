// The per-user storage container: where it lives for set, empty and unset TESSARAN_USER_LOCAL,
// its LUT folders and its store flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "common/Environment.h"
#include "framework/catalogue/User.h"

namespace {

using tessaran::platform::User;

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // Only the first set of a name records its earlier value, so a name set twice in one test, as
  // XDG_DATA_HOME is in the fallback test, is still restored to its value from before the test.
  void set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // An unset variable is remembered as nullopt, so the destructor unsets it again rather than
      // leaving it set to an empty string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // Every name ever passed to set is restored, including names that did not exist before.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  // Name to its value before its first change in this scope.
  std::map<std::string, std::optional<std::string>> saved_;
};

const char* kName = "org.example.test.v7";

// TESSARAN_USER_LOCAL set: the constructor creates the container at root + "/tessaran/" + kName,
// and each LUT folder getter returns the folder relative to the container when passed true and
// prefixed with the container path when passed false, while the cache folders add "/cache".
TEST(User, ContainerBelowTessaranUserLocal) {
  ScopedEnv env;
  std::string root = tessaran::temp_directory() + "/user-set";
  env.set("TESSARAN_USER_LOCAL", root);
  User user(kName, 12);
  std::string path = root + "/tessaran/" + kName;
  EXPECT_EQ(user.container_name(), kName);
  EXPECT_EQ(user.container_path(), path);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(user.stores_enabled());
  EXPECT_EQ(user.film_luts_dir(true), "/LUTs/film");
  EXPECT_EQ(user.film_luts_dir(false), path + "/LUTs/film");
  EXPECT_EQ(user.film_cache_dir(), path + "/LUTs/film/cache");
  EXPECT_EQ(user.camera_luts_dir(true), "/LUTs/camera");
  EXPECT_EQ(user.camera_luts_dir(false), path + "/LUTs/camera");
  EXPECT_EQ(user.camera_cache_dir(), path + "/LUTs/camera/cache");
  EXPECT_EQ(user.print_luts_dir(true), "/LUTs/print");
  EXPECT_EQ(user.print_luts_dir(false), path + "/LUTs/print");
  EXPECT_EQ(user.print_cache_dir(), path + "/LUTs/print/cache");
  // The LUT folders are only names: nothing below the container is created.
  EXPECT_FALSE(std::filesystem::exists(path + "/LUTs"));
}

// An empty and an unset TESSARAN_USER_LOCAL behave alike: the container goes below XDG_DATA_HOME,
// and with that unset below HOME + "/.local/share".
TEST(User, EmptyOrUnsetTessaranUserLocalFallsBackToTheUserDataFolder) {
  for (std::optional<std::string> value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    ScopedEnv env;
    std::string data = tessaran::temp_directory() + "/xdg-data";
    env.set("TESSARAN_USER_LOCAL", value);
    env.set("XDG_DATA_HOME", data);
    User user(kName, 12);
    EXPECT_EQ(user.container_path(), data + "/tessaran/" + kName);
    EXPECT_TRUE(std::filesystem::is_directory(user.container_path()));

    // Clearing XDG_DATA_HOME in the same scope makes HOME the next choice; both are restored at
    // the end of each loop pass.
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", tessaran::temp_directory() + "/home");
    User home_user(kName, 12);
    EXPECT_EQ(home_user.container_path(), tessaran::temp_directory() + "/home/.local/share/tessaran/" + kName);
  }
}

// With none of the three variables set the path stays empty and the stores are off, and the check
// shows that nothing was made at "/tessaran/" + kName.
TEST(User, NoRootDisablesTheStoresInsteadOfWritingBelowTheFilesystemRoot) {
  ScopedEnv env;
  env.set("TESSARAN_USER_LOCAL", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  User user(kName, 12);
  EXPECT_EQ(user.container_path(), "");
  EXPECT_FALSE(user.stores_enabled());
  EXPECT_FALSE(std::filesystem::exists(std::string("/tessaran/") + kName));
}

// The cases show flag 4 making the film stores read-only and flag 8 the camera store, so 12 sets
// both and 0 neither.
TEST(User, StoreFlags) {
  ScopedEnv env;
  env.set("TESSARAN_USER_LOCAL", tessaran::temp_directory() + "/user-flags");
  struct Case {
    std::uint32_t flags;
    bool film_read_only;
    bool camera_read_only;
  };
  for (const Case& c : {Case{12, true, true}, Case{4, true, false}, Case{8, false, true}, Case{0, false, false}}) {
    User user(kName, c.flags);
    EXPECT_EQ(user.flags(), c.flags);
    EXPECT_EQ(user.film_stores_read_only(), c.film_read_only) << c.flags;
    EXPECT_EQ(user.camera_store_read_only(), c.camera_read_only) << c.flags;
  }
}

TEST(User, AContainerThatCannotBeCreatedIsLoggedAndStillUsable) {
  ScopedEnv env;
  std::string blocker = tessaran::temp_directory() + "/user-blocked";
  // Clearing any leftover from an earlier run keeps the blocker a plain file, which makes creating
  // the container below it fail.
  std::filesystem::remove_all(blocker);
  { std::ofstream(blocker) << "a file, not a folder"; }
  env.set("TESSARAN_USER_LOCAL", blocker);
  User user(kName, 12);
  EXPECT_EQ(user.container_path(), blocker + "/tessaran/" + kName);
  // The whole log file named by TESSARAN_LOGFILE is read into one string and searched for the
  // failure line.
  std::string log = tessaran::get_env("TESSARAN_LOGFILE");
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("UserWin container storage " + blocker + "/tessaran/" + kName + " could not be created: "),
            std::string::npos);
}

}  // namespace
