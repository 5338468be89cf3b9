// The profile fetcher's completion on the profile caches: GPU profiles made from LUT files are
// cached; once the fetcher (the launcher tests' stand-in program) has exited, both caches are
// empty and the next request reads the file again. Run in this process, where the caches can
// be looked at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ofx/Companions.h"
#include "profiles/support/Caches.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"
#include "framework/catalogue/User.h"
#include "support/Gpu.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using test::LutShape;

// Builds a fresh directory per test: a film xmp of three LUT images, a camera xmp of one, and an
// installation path for the fetcher. The fetcher program itself is not created here.
class FetcherCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied first so the cache sizes the tests check count only this test's entries.
    test::empty_profile_caches();
    root_ = test::fresh_directory("fetcher-caches");
    // Points the user-local directory into the test root, so nothing outside it is touched.
    env_ = std::make_unique<test::ScopedEnv>("TESSARAN_USER_LOCAL", root_ + "/user");
    user_ = std::make_shared<platform::User>("org.example.fetcher.v7", 12);
    luts_ = root_ + "/luts";
    fs::create_directories(luts_ + "/LUTs/film/cache");
    fs::create_directories(luts_ + "/LUTs/camera/cache");
    const std::string png = root_ + "/lut.png";
    test::make_lut_png(png, 4, LutShape::affine);
    film_ = luts_ + "/LUTs/film/kodak.xmp";
    test::make_xmp({{"path", film_}, {"values", {{"nsid", "kodak"}}}, {"images", {png, png, png}}});
    camera_ = luts_ + "/LUTs/camera/slog3.xmp";
    test::make_xmp({{"path", camera_}, {"attributes", "clutAttributes"}, {"images", {png}}});

    installation_ = root_ + "/Tessaran.ofx.bundle";
    fs::create_directories(installation_ + "/Contents/apps");
    // Each test decides what sits here: the launcher stub, a file that cannot be executed, or
    // nothing.
    program_ = installation_ + "/Contents/apps/ProfileFetcher";
  }
  // Emptied again so the next test does not find this test's profiles.
  void TearDown() override { test::empty_profile_caches(); }

  // Both getters always pass the same queue, space, option and path. Repeated calls therefore use
  // one cache entry, unless the caches were emptied in between.
  std::shared_ptr<FilmProfile> film() {
    return film_profile_cache_instance().get(test::suite_queue(), film_, luts_ + "/LUTs/film/cache",
                                             states::StreamSpace(), 2);
  }
  std::shared_ptr<CameraProfile> camera() {
    return camera_profile_cache_instance().get(test::suite_queue(), camera_, luts_ + "/LUTs/camera/cache",
                                               states::StreamSpace(), 2);
  }

  // Runs the fetcher as the instance does; the messages it would show the user.
  std::vector<std::string> run_fetcher() {
    // Collects every message the fetcher passes to the setup's callback, in order.
    std::vector<std::string> messages;
    const ofx::CompanionSetup setup{installation_, root_ + "/", user_,
                                    [&](const std::string& text) { messages.push_back(text); }};
    ofx::run_profile_fetcher(setup, "Tessaran", 0xC03FFFFFu);
    return messages;
  }

  std::string root_, luts_, film_, camera_, installation_, program_;
  std::unique_ptr<test::ScopedEnv> env_;
  std::shared_ptr<platform::User> user_;
};

// Both cases must end with empty caches and newly read profiles; only the messages differ.
TEST_F(FetcherCaches, ProfilesAreReadAnewAfterTheFetcherHasRunOrFailedToStart) {
  struct Case {
    const char* label;
    bool runs;  // false: a file that cannot be executed
  };
  for (const Case& c : {Case{"fetcher ran", true}, Case{"fetcher could not start", false}}) {
    SCOPED_TRACE(c.label);
    // Removes the previous case's program before this case's one is put in place.
    fs::remove(program_);
    if (c.runs) {
      fs::copy_file(TESSARAN_LAUNCH_STUB, program_);
    } else {
      // The script is given mode 0644, with no execute bit, so starting it fails.
      test::write_text(program_, "#!/bin/sh\nexit 0\n");
      ::chmod(program_.c_str(), 0644);
    }
    const auto film_before = film();
    const auto camera_before = camera();
    ASSERT_TRUE(film_before);
    ASSERT_TRUE(camera_before);
    // A second request returning the same pointer shows the profile came from the cache.
    ASSERT_EQ(film(), film_before) << "cached";
    ASSERT_EQ(film_profile_cache_instance().size(), 1u);
    ASSERT_EQ(camera_profile_cache_instance().size(), 1u);

    // Both caches are emptied whether the fetcher ran or failed to start.
    const std::vector<std::string> messages = run_fetcher();
    EXPECT_EQ(film_profile_cache_instance().size(), 0u);
    EXPECT_EQ(camera_profile_cache_instance().size(), 0u);
    if (c.runs) {
      EXPECT_EQ(messages, std::vector<std::string>{});
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // rfind with position 0 equals 0 only when the message starts with this text.
      EXPECT_EQ(messages[0].rfind("Profile fetcher: Tessaran error: CreateProcess failed for " + program_, 0), 0u)
          << messages[0];
    }
    // Read from the file again: new objects, the ones handed out before still valid.
    const auto film_after = film();
    const auto camera_after = camera();
    ASSERT_TRUE(film_after);
    ASSERT_TRUE(camera_after);
    // Different pointers show the profile was read from the file again, not returned from the
    // cache.
    EXPECT_NE(film_after, film_before);
    EXPECT_NE(camera_after, camera_before);
    // The object handed out earlier still serves its tables after the cache dropped it.
    EXPECT_TRUE(film_before->get_clut(2));
    // Emptied so the next case starts from empty caches, as after SetUp.
    film_profile_cache_instance().clear();
    camera_profile_cache_instance().clear();
  }
}

// Here program_ is never created, so nothing runs and the film entry stays cached.
TEST_F(FetcherCaches, MissingFetcherLeavesTheCachesAlone) {
  ASSERT_TRUE(film());
  const std::vector<std::string> messages = run_fetcher();
  // The expected message names program_ both as the path looked for and as the installation path.
  EXPECT_EQ(messages, std::vector<std::string>{"Profile fetcher: the program is not installed (looked for " + program_ +
                                               ") \n\nTessaran installation path: " + program_ + " \n\n"});
  EXPECT_EQ(film_profile_cache_instance().size(), 1u) << "nothing ran, nothing changed";
}

}  // namespace
}  // namespace tessaran
