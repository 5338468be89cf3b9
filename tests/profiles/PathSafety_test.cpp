// Local paths from the catalogues lead below the container's LUT folder of their kind or
// nowhere: a valid LUT file placed outside is never opened and never reaches a cache folder.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "profiles/support/Caches.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"
#include "framework/catalogue/film/ProfileStorage.h"
#include "framework/catalogue/LutPath.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"
#include "support/Gpu.h"

namespace tessaran::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Backslashes become slashes, a leading slash is added, and "." segments and doubled slashes fold
// away. Any "..", even one that would stay inside (sub/../kodak), is rejected. So are another
// kind's folder, the kind's folder itself with or without a trailing slash, a drive letter
// anywhere, UNC and "//" prefixes, and an embedded NUL.
TEST(LutPath, NormalisedOrRejected) {
  struct Case {
    std::string local_path;
    LutKind kind;
    const char* normalized;  // null: rejected
  };
  const Case cases[] = {
      {"/LUTs/film/kodak.xmp", LutKind::film, "/LUTs/film/kodak.xmp"},
      {"\\LUTs\\film\\kodak.xmp", LutKind::film, "/LUTs/film/kodak.xmp"},
      {"LUTs/film/sub/./kodak.xmp", LutKind::film, "/LUTs/film/sub/kodak.xmp"},
      {"/LUTs//print/a.xmp", LutKind::print, "/LUTs/print/a.xmp"},
      {"/LUTs/camera/a.xmp", LutKind::camera, "/LUTs/camera/a.xmp"},
      {"", LutKind::film, nullptr},
      {std::string("/LUTs/film/a\0b.xmp", 18), LutKind::film, nullptr},
      {"/LUTs/film/../../outside.xmp", LutKind::film, nullptr},
      {"/LUTs/film/sub/../kodak.xmp", LutKind::film, nullptr},
      {"..\\LUTs\\film\\kodak.xmp", LutKind::film, nullptr},
      {"/LUTs/camera/a.xmp", LutKind::film, nullptr},
      {"/LUTs/film/", LutKind::film, nullptr},
      {"/LUTs/film", LutKind::film, nullptr},
      {"/etc/passwd", LutKind::film, nullptr},
      {"C:\\LUTs\\film\\kodak.xmp", LutKind::film, nullptr},
      {"/LUTs/film/C:/kodak.xmp", LutKind::film, nullptr},
      {"\\\\server\\share\\LUTs\\film\\kodak.xmp", LutKind::film, nullptr},
      {"//server/LUTs/film/kodak.xmp", LutKind::film, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local_path);
    const expected<std::string> result = normalize_lut_path(c.local_path, c.kind);
    if (c.normalized) {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(*result, c.normalized);
    } else {
      ASSERT_FALSE(result);
      // Every rejection, whatever its cause, carries the same code.
      EXPECT_EQ(result.error().value(), 604);
    }
  }
}

TEST(LutPath, SymbolicLinksMayNotLeadOutside) {
  const std::string root = test::fresh_directory("symlinks");
  const std::string container = root + "/container";
  // Three links are set up. "escape" is a folder link to outside. "x.xmp" is a file link to a path
  // outside that does not exist. "alias" is a folder link that stays inside the film folder.
  fs::create_directories(container + "/LUTs/film/inside");
  fs::create_directories(root + "/outside");
  fs::create_directory_symlink(root + "/outside", container + "/LUTs/film/escape");
  fs::create_symlink(root + "/outside/x.xmp", container + "/LUTs/film/x.xmp");
  fs::create_directory_symlink(container + "/LUTs/film/inside", container + "/LUTs/film/alias");
  EXPECT_FALSE(lut_file_path(container, "/LUTs/film/escape/x.xmp", LutKind::film));
  EXPECT_FALSE(lut_file_path(container, "/LUTs/film/x.xmp", LutKind::film));
  // "y.xmp" does not exist, so lut_file_path accepts a path below the folder without requiring the
  // file to be there.
  EXPECT_EQ(lut_file_path(container, "/LUTs/film/alias/y.xmp", LutKind::film).value_or(""),
            container + "/LUTs/film/alias/y.xmp");
  EXPECT_FALSE(lut_file_path("", "/LUTs/film/y.xmp", LutKind::film)) << "no container, no file";
  // Folded by text, "escape/.." would stay inside; opened, it climbs from the link's target.
  EXPECT_FALSE(is_below(container + "/LUTs/film/escape/../x.xmp", container + "/LUTs/film"));
  // A "." segment does not count as leaving the folder.
  EXPECT_TRUE(is_below(container + "/LUTs/film/./inside/y.xmp", container + "/LUTs/film"));
}

// Counts the times a file is opened, through inotify.
class OpenWatch {
 public:
  // The non-blocking descriptor lets events() drain the queue and return instead of waiting. Both
  // opens and reads are counted, so a read through an already open descriptor would also show.
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { close(fd_); }
  int events() const {
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    // Reads until no more data is available, which with IN_NONBLOCK is how an empty queue ends the
    // loop.
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      // Each record is a fixed inotify_event header followed by len bytes of name, so the pointer
      // advances by both to reach the next event.
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++count;
    }
    return count;
  }

 private:
  int fd_;
};

TEST(LutPath, ALutFileOutsideTheContainerIsNeverRead) {
  const test::ProfileCachesEmptiedAfter emptied;
  const std::string root = test::fresh_directory("traversal");
  // The user's container, and with it its LUT and cache folders, is placed below this test's
  // folder.
  test::ScopedEnv env("TESSARAN_USER_LOCAL", root);
  User user("org.example.traversal.v7", 12);
  const std::string container = user.container_path();
  fs::create_directories(user.film_cache_dir());
  fs::create_directories(root + "/outside");
  // A link inside the container's film LUT folder that leads to the outside folder.
  fs::create_directory_symlink(root + "/outside", user.film_luts_dir(false) + "/escape");
  // A complete, valid film LUT file, only in the wrong place.
  const std::string png = root + "/identity.png";
  test::make_lut_png(png, 2, test::LutShape::identity);
  const std::string outside = root + "/outside/x.xmp";
  test::make_xmp({{"path", outside}, {"images", {png, png, png}}});

  // Five ways toward the outside file: ".." with slashes, ".." with backslashes, through the link,
  // the absolute outside path, and that path with a "//" prefix.
  const std::vector<std::string> attempts{"/LUTs/film/../../../outside/x.xmp", "\\LUTs\\film\\..\\..\\..\\outside\\x.xmp",
                                          "/LUTs/film/escape/x.xmp", outside, "//" + outside};
  json rows = json::array();
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const std::string id = "escape" + std::to_string(i);
    rows.push_back({{"id", id}, {"caption", id}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
                    {"record", test::film_record(id, 1, attempts[i])}});
  }
  test::make_catalogue({{"db", container + "/film_profiles_1_4.db"}, {"kind", "film"}, {"profiles", rows}});

  // The watch starts before any resolution, so it sees every open of the outside file.
  OpenWatch watch(outside);
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(attempts[i]);
    State state = default_state();
    // Resolution fails, and the state's record is left without an existing profile and with an
    // empty local path.
    EXPECT_FALSE(resolve_film_profile(state, "escape" + std::to_string(i), user));
    EXPECT_FALSE(state.film.profile.is_exist);
    EXPECT_EQ(state.film.profile.local_path, "");
    // What a film stage would ask for with the resolved record, and with the file named directly.
    EXPECT_FALSE(film_profile_cache_instance().get(test::suite_queue(), state.film.profile.full_path(),
                                                   state.film.profile.cache_dir_path, state.input.space, 2));
  }
  // The outside file named directly, with a valid cache folder, is refused as well.
  EXPECT_FALSE(film_profile_cache_instance().get(test::suite_queue(), outside, user.film_cache_dir(),
                                                 states::StreamSpace(), 2));
  EXPECT_FALSE(film_profile_cache_instance().get(test::suite_queue(), user.film_luts_dir(false) + "/escape/x.xmp",
                                                 user.film_cache_dir(), states::StreamSpace(), 2));
  // No open or read event means the outside file was never touched by any of the attempts above.
  EXPECT_EQ(watch.events(), 0);
  EXPECT_TRUE(fs::is_empty(user.film_cache_dir()));
}

// The cache files of a LUT file are written below the container's "LUTs/<kind>/cache" and
// nowhere else: with a link anywhere between the container and the cache folder the profile is
// still read and built, but nothing is cached (and the refusal is logged).
TEST(LutPath, ACacheFolderReachedThroughALinkIsNotWritten) {
  const test::ProfileCachesEmptiedAfter emptied;
  struct Case {
    const char* name;
    const char* linked;  // below the container: replaced by a link to a folder outside
  };
  const Case cases[] = {
      {"no link", nullptr},
      {"cache folder", "/LUTs/film/cache"},
      {"LUT folder of the kind", "/LUTs/film"},
      {"LUTs folder", "/LUTs"},
  };
  const std::string png = test::fresh_directory("cache-links-images") + "/identity.png";
  test::make_lut_png(png, 2, test::LutShape::identity);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index within the array gives each case its own folder.
    const std::string root = test::fresh_directory(std::string("cache-links-") + std::to_string(&c - cases));
    test::ScopedEnv env("TESSARAN_USER_LOCAL", root + "/user");
    User user("org.example.cachelinks.v7", 12);
    const std::string container = user.container_path();
    const std::string outside = root + "/outside";
    if (c.linked) {
      // The folder's content moves outside, a link takes its place.
      fs::create_directories(outside + "/LUTs/film/cache");
      const std::string moved = outside + c.linked;
      // The parent folder must exist before the link can be created in it.
      fs::create_directories(fs::path(container + c.linked).parent_path());
      fs::create_directory_symlink(moved, container + c.linked);
    } else {
      fs::create_directories(user.film_cache_dir());
    }
    const std::string film = user.film_luts_dir(false) + "/linked.xmp";
    test::make_xmp({{"path", film}, {"images", {png, png, png}}});
    // The cache folder is reachable through the link, so a refusal cannot be explained by a
    // missing folder.
    ASSERT_TRUE(fs::exists(user.film_cache_dir()));

    const test::LogWatch log;
    // The profile is still built even when the cache is refused.
    EXPECT_TRUE(film_profile_cache_instance().get(test::suite_queue(), film, user.film_cache_dir(),
                                                  states::StreamSpace(), 2));
    std::size_t cache_files = 0;
    // The scan covers the whole test folder, outside included, so files written through the link
    // are counted too.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      cache_files += entry.path().filename().string().rfind("mlut_", 0) == 0;
    }
    if (c.linked) {
      EXPECT_EQ(cache_files, 0u) << "cache files written through the link";
      EXPECT_NE(log.text().find("LUT cache folder " + user.film_cache_dir() + " refused: " + container + c.linked +
                                " is a symbolic link"),
                std::string::npos)
          << log.text();
    } else {
      // Without a link, the .meta file and the three .clut image files are written.
      EXPECT_EQ(cache_files, 4u) << ".meta and three images";
    }
  }
}

}  // namespace
}  // namespace tessaran::platform
