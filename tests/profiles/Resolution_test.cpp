// Profile resolution against a container with real catalogues and LUT files, the print-film
// list, the preset writer's resolver and the container's stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/Fnv1a.h"
#include "framework/states/StateJson.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/film/PrintProfileList.h"
#include "framework/catalogue/film/ProfileStorage.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"

namespace tessaran::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds one published catalogue row at revision 1. The row's own caption is "Caption " plus the
// id. The record made by test::film_record carries the given local path and a caption of its own,
// and PrintFilmList expects that record caption as the label.
json row(const std::string& id, const std::string& local_path) {
  return {{"id", id}, {"caption", "Caption " + id}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
          {"record", test::film_record(id, 1, local_path)}};
}

// Each test gets a fresh root with TESSARAN_USER_LOCAL pointing at it. The root holds a container
// with a film, a print and a camera catalogue, and a User is built over that container. Only one
// LUT file exists on disk, the film "present".
class Resolution : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::fresh_directory("resolution");
    // The override is held for the whole test, so the User built below and every later resolution
    // see the fresh root and not the real user directory.
    env_ = std::make_unique<test::ScopedEnv>("TESSARAN_USER_LOCAL", root_);
    // The container lies at root/tessaran/<kName>. The assertion at the end of SetUp checks that
    // User derives the same path from the variable and the name.
    const std::string container = root_ + "/tessaran/" + kName;
    fs::create_directories(container + "/LUTs/film");
    // Only this file is written. "present" therefore resolves with is_exist true, while "absent",
    // whose row names a file that was never written, resolves with is_exist false.
    test::write_text(container + "/LUTs/film/present.xmp", "<x/>");
    // The "present" row stores its path with backslashes. FilmProfiles expects it back as
    // "/LUTs/film/present.xmp", so resolution turns the separators into forward slashes.
    test::make_catalogue({{"db", container + "/film_profiles_1_4.db"},
                          {"kind", "film"},
                          {"profiles", {row("present", "\\LUTs\\film\\present.xmp"), row("absent", "/LUTs/film/absent.xmp")}}});
    // The rows are stored out of id order to show that the print list sorts them. One id repeats
    // the last built-in print id. "sneaky" climbs out of the LUTs folder to the film database, and
    // PrintProfiles expects that path to resolve to no file.
    test::make_catalogue({{"db", container + "/print_profiles_1_4.db"},
                          {"kind", "film"},
                          {"profiles", {row("paper-b", "/LUTs/print/b.xmp"), row("paper-a", "/LUTs/print/a.xmp"),
                                        row("kodak:endura-glossy:paper", "/LUTs/print/k.xmp"),
                                        row("sneaky", "/LUTs/print/../../film_profiles_1_4.db")}}});
    // No LUT file is written for this camera record, so its resolved profile keeps is_exist false.
    json camera_record{{"id", "slog3"}, {"local_path", "/LUTs/camera/slog3.xmp"}, {"caption", "S-Log3"}};
    test::make_catalogue({{"db", container + "/camera_profile_1_4.db"},
                          {"kind", "camera"},
                          {"profiles",
                           {{{"id", "slog3"}, {"caption", "S-Log3"}, {"is_published", 1}, {"is_video_enabled", 1},
                             {"db_version", 1101}, {"vendor_id", "sony"}, {"model_id", "fx3"}, {"format_id", "slog3"},
                             {"revision", 1}, {"record", camera_record}}}}});
    // With 12 as the second argument, the camera and film stores open read-only; UserStores checks
    // this for the same value.
    user_ = std::make_shared<User>(kName, 12);
    ASSERT_EQ(user_->container_path(), container);
  }
  // The print list is one shared instance that the print tests fill from this fixture's catalogue.
  // Emptying it after each test keeps those entries out of the next test.
  void TearDown() override { print_profile_list_instance().replace({}); }

  static constexpr const char* kName = "org.example.resolution.v7";
  std::string root_;
  std::unique_ptr<test::ScopedEnv> env_;
  std::shared_ptr<User> user_;
};

TEST_F(Resolution, FilmProfiles) {
  State state = default_state();
  // A falsy Error means success, and the state's film profile is filled from the catalogue row.
  ASSERT_FALSE(resolve_film_profile(state, "present", *user_));
  const states::CLutFile& file = state.film.profile;
  EXPECT_EQ(file.id, "present");
  // id_hash is fnv1a_64 of the id string itself.
  EXPECT_EQ(file.id_hash, fnv1a_64("present"));
  EXPECT_EQ(file.local_path, "/LUTs/film/present.xmp");
  EXPECT_EQ(file.storage_dir_path, user_->container_path());
  EXPECT_EQ(file.cache_dir_path, user_->film_cache_dir());
  // full_path joins storage_dir_path and local_path, giving the container plus
  // "/LUTs/film/present.xmp".
  EXPECT_EQ(file.full_path(), user_->container_path() + "/LUTs/film/present.xmp");
  EXPECT_TRUE(file.is_exist);

  // The row is found, so the missing file is recorded in is_exist and is not returned as an error.
  ASSERT_FALSE(resolve_film_profile(state, "absent", *user_)) << "a missing file is no error";
  EXPECT_FALSE(state.film.profile.is_exist);

  state = default_state();
  state.film.profile.local_path = "/earlier.xmp";
  state.film.profile.is_exist = true;
  // For an id the catalogue lacks, the call returns 602 after setting id and cache_dir_path. It
  // leaves local_path and is_exist as the earlier profile had them, so a caller must check the
  // error and not the file fields.
  const Error error = resolve_film_profile(state, "unknown", *user_);
  EXPECT_EQ(error.value(), 602);
  EXPECT_EQ(state.film.profile.id, "unknown");
  EXPECT_EQ(state.film.profile.cache_dir_path, user_->film_cache_dir());
  EXPECT_EQ(state.film.profile.local_path, "/earlier.xmp");
  EXPECT_TRUE(state.film.profile.is_exist);
}

TEST_F(Resolution, CameraProfilesOnlyForTheCameraSpace) {
  State state = default_state();
  ASSERT_NE(state.input.space.type, states::TSRN_Camera);
  // Outside the camera input space the profile is looked up but only its id is stored. Comparing
  // the whole State with a copy that differs only in that id proves nothing else moved.
  const State before = state;
  ASSERT_FALSE(resolve_camera_profile(state, "slog3", *user_));
  State expected_state = before;
  expected_state.input.camera.profile.id = "slog3";
  EXPECT_TRUE(state == expected_state) << "only the id changes";

  state.input.space.type = states::TSRN_Camera;
  state.input.camera.enabled = false;
  // In the camera space a found profile also switches camera input on and film compression off,
  // and fills the local path and the camera cache dir.
  ASSERT_FALSE(resolve_camera_profile(state, "slog3", *user_));
  EXPECT_TRUE(state.input.camera.enabled);
  EXPECT_FALSE(state.film.compression_enabled);
  EXPECT_EQ(state.input.camera.profile.local_path, "/LUTs/camera/slog3.xmp");
  EXPECT_EQ(state.input.camera.profile.cache_dir_path, user_->camera_cache_dir());
  EXPECT_FALSE(state.input.camera.profile.is_exist);
  EXPECT_EQ(resolve_camera_profile(state, "nobody", *user_).value(), 602);
}

// Frames resolve through a memo: the catalogue is asked again only when the id or the
// catalogue file changed, and a catalogue another program holds locked neither stalls the
// frame nor loses the profile found before. Film and camera alike.
TEST_F(Resolution, FramesAskTheCatalogueOnlyAfterAChange) {
  const std::string container = user_->container_path();
  // Each Kind pairs a catalogue with a known id and its expected local path, a call into the memo,
  // and a getter for the CLutFile that call fills. One sequence of frames then runs against both
  // film and camera.
  struct Kind {
    const char* name;
    std::string db;
    std::string id;
    std::string local_path;
    std::function<void(ResolutionMemo&, State&, const std::string&)> resolve;
    std::function<const states::CLutFile&(const State&)> file;
  };
  const Kind kinds[] = {
      {"film", container + "/film_profiles_1_4.db", "present", "/LUTs/film/present.xmp",
       [&](ResolutionMemo& m, State& s, const std::string& id) { m.resolve_film(s, id, *user_); },
       [](const State& s) -> const states::CLutFile& { return s.film.profile; }},
      {"camera", container + "/camera_profile_1_4.db", "slog3", "/LUTs/camera/slog3.xmp",
       [&](ResolutionMemo& m, State& s, const std::string& id) { m.resolve_camera(s, id, *user_); },
       [](const State& s) -> const states::CLutFile& { return s.input.camera.profile; }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // A fresh memo per kind, so lookups() counts from zero for each kind.
    ResolutionMemo memo;
    State state = default_state();
    // The camera space is set so that the camera kind fills its file fields, as
    // CameraProfilesOnlyForTheCameraSpace shows is needed.
    state.input.space.type = states::TSRN_Camera;
    for (int frame = 0; frame < 3; ++frame) kind.resolve(memo, state, kind.id);
    EXPECT_EQ(memo.lookups(), 1u) << "the same id over an unchanged catalogue";
    EXPECT_EQ(kind.file(state).local_path, kind.local_path);

    kind.resolve(memo, state, "unknown");
    kind.resolve(memo, state, "unknown");
    // A new id costs one more lookup and repeating it costs none, so the count is 2 after the two
    // calls.
    EXPECT_EQ(memo.lookups(), 2u);
    EXPECT_EQ(kind.file(state).id, "unknown");
    // A direct resolve_film_profile keeps the earlier file on a missing id, but the memo clears
    // local_path.
    EXPECT_EQ(kind.file(state).local_path, "") << "an id the catalogue lacks names no file";
    EXPECT_FALSE(kind.file(state).is_exist);
    kind.resolve(memo, state, kind.id);
    // Going back to the known id is also a change, so the count reaches 3.
    EXPECT_EQ(memo.lookups(), 3u);

    // A change the fetcher commits is seen at the next frame.
    ASSERT_EQ(test::run_command("sqlite3 " + test::quote(kind.db) + " \"UPDATE profiles SET caption = caption || '.'\""), 0);
    // The sqlite3 update just above rewrites the catalogue file, so this frame asks again and the
    // count reaches 4.
    kind.resolve(memo, state, kind.id);
    EXPECT_EQ(memo.lookups(), 4u);

    // Changed and then held locked: every frame asks once, briefly, and keeps the profile.
    ASSERT_EQ(test::run_command("sqlite3 " + test::quote(kind.db) + " \"UPDATE profiles SET caption = caption || '.'\""), 0);
    {
      // The catalogue was changed again just before, and while this lock is held it cannot answer.
      test::CatalogueLock lock(kind.db);
      ASSERT_TRUE(lock.locked());
      const test::LogWatch log;
      for (int frame = 0; frame < 3; ++frame) {
        kind.resolve(memo, state, kind.id);
        EXPECT_EQ(kind.file(state).local_path, kind.local_path);
      }
      // The change is never settled by a fresh answer, so each of the three locked frames asks
      // once: 4 + 3 = 7. Each frame still keeps the local path found before.
      EXPECT_EQ(memo.lookups(), 7u);
      // The lock and the kept profile are each logged once across the three frames, not once per
      // frame.
      EXPECT_EQ(test::count_of(log.text(), "database is locked"), 1u) << log.text();
      EXPECT_EQ(test::count_of(log.text(), "the profile found before is kept"), 1u) << log.text();

      // Another id has no answer to keep: it names no file until the catalogue answers.
      kind.resolve(memo, state, "unknown");
      EXPECT_EQ(kind.file(state).local_path, "");
      EXPECT_FALSE(kind.file(state).is_exist);
    }
    // Once the lock is released, the known id resolves to its file again.
    kind.resolve(memo, state, kind.id);
    EXPECT_EQ(kind.file(state).local_path, kind.local_path);
  }
}

TEST_F(Resolution, PrintFilmList) {
  PrintProfileItems built_in;
  // The built-in list alone holds three entries in a fixed order.
  make_print_profile_list(built_in);
  auto ids = [](const PrintProfileItems& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
  };
  EXPECT_EQ(ids(built_in), (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}));
  PrintProfileItems empty;
  // add_print_profile_item appends one entry to the list it is given.
  add_print_profile_item(empty, ProfileRecord{.id = "only"});
  EXPECT_EQ(ids(empty), (std::vector<std::string>{"only"}));

  // refresh fills the shared instance from the print catalogue, and copy returns a snapshot of it.
  print_profile_list_instance().refresh(*user_->print_storage());
  const PrintProfileItems list = print_profile_list_instance().copy();
  // Catalogue order (by id) between the second and the last built-in; a catalogue film named
  // like the last built-in stands before it.
  EXPECT_EQ(ids(list), (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper", "paper-a",
                                                 "paper-b", "sneaky", "kodak:endura-glossy:paper"}));
  // Index 2 is the catalogue entry that shares the last built-in's id. The built-in itself moves
  // to the end, at index 6.
  EXPECT_FALSE(list[2].is_builtin);
  EXPECT_TRUE(list[6].is_builtin);
  // The label is the caption inside the decoded record, not the row's "Caption paper-a".
  EXPECT_EQ(list[3].label, "Caption of paper-a") << "the record's caption";
  // Catalogue entries come with print index and paper compensation on and normalize off.
  EXPECT_TRUE(list[3].print_index_enabled && list[3].compensate_paper && !list[3].normalize);
}

TEST_F(Resolution, PrintProfiles) {
  print_profile_list_instance().refresh(*user_->print_storage());
  State state = default_state();
  // With the print off the id does not matter. The flags come from the first, linear entry:
  // normalize on, paper compensation off and the cineon print space off.
  state.print_options.enabled = false;
  state.film.profile.normalize = false;
  state.film.compensate_paper = true;
  ASSERT_FALSE(resolve_print_profile(state, "cineon:film-log", *user_));
  EXPECT_TRUE(state.film.profile.normalize) << "the print off takes the first entry's flags";
  EXPECT_FALSE(state.film.compensate_paper);
  EXPECT_FALSE(state.print_options.cineon_print_space);

  state.print_options.enabled = true;
  // With the print on, the cineon entry sets its own flags and names no media file.
  ASSERT_FALSE(resolve_print_profile(state, "cineon:film-log", *user_));
  EXPECT_FALSE(state.print_options.print_media.profile.is_exist);
  EXPECT_FALSE(state.film.profile.normalize);
  EXPECT_TRUE(state.film.compensate_paper);
  EXPECT_TRUE(state.print_options.cineon_print_space);

  // No print LUT file is written, yet is_exist is true, because a catalogue entry counts as
  // present.
  ASSERT_FALSE(resolve_print_profile(state, "paper-a", *user_));
  const states::CLutFile& media = state.print_options.print_media.profile;
  EXPECT_TRUE(media.is_exist) << "a catalogue entry stands for its file";
  EXPECT_EQ(media.local_path, "/LUTs/print/a.xmp");
  EXPECT_EQ(media.cache_dir_path, user_->print_cache_dir());
  EXPECT_EQ(media.storage_dir_path, user_->container_path());

  // The path that escapes the LUTs folder is refused: the local path is empty and there is no
  // file, but no error is returned.
  ASSERT_FALSE(resolve_print_profile(state, "sneaky", *user_));
  EXPECT_FALSE(state.print_options.print_media.profile.is_exist);
  EXPECT_EQ(state.print_options.print_media.profile.local_path, "");

  // An id missing from the list is no error either; the media profile simply names no file.
  ASSERT_FALSE(resolve_print_profile(state, "not-in-list", *user_));
  EXPECT_FALSE(state.print_options.print_media.profile.is_exist);
}

TEST_F(Resolution, AllThreeStopAtTheFirstError) {
  State state = default_state();
  state.film.profile.id = "unknown";
  state.print_options.print_media.profile.id = "linear";
  state.print_options.print_media.profile.is_exist = true;
  // resolve_profiles resolves the film first and returns its 602 at once, so the print media keeps
  // the is_exist set above.
  EXPECT_EQ(resolve_profiles(state, *user_).value(), 602);
  EXPECT_TRUE(state.print_options.print_media.profile.is_exist) << "print not resolved after the film error";

  state.film.profile.id = "present";
  // With a film the catalogue knows, resolution goes on to the print, where "linear" names no
  // file.
  ASSERT_FALSE(resolve_profiles(state, *user_));
  EXPECT_FALSE(state.print_options.print_media.profile.is_exist);
}

TEST_F(Resolution, ThePresetWriterResolvesItsCopy) {
  State state = default_state();
  state.film.profile.id = "present";
  // profile_resolver bound to the user lets state_json_text resolve the profiles of the copy it
  // writes.
  const expected<std::string> text = state_json_text(state, profile_resolver(user_));
  ASSERT_TRUE(text);
  const json written = json::parse(*text);
  const json& profile = written["state"]["film"]["profile"];
  EXPECT_EQ(profile["local_path"], "/LUTs/film/present.xmp");
  EXPECT_EQ(profile["storage_dir_path"], user_->container_path());
  EXPECT_EQ(profile["is_exist"], true);
  // The written JSON carries the resolved film file, while the State passed in keeps its empty
  // path.
  EXPECT_EQ(state.film.profile.local_path, "") << "the caller's State is not changed";
  EXPECT_TRUE(profile_resolver(nullptr)(state));
}

TEST(UserStores, MadeCameraFirstWithTheirFlags) {
  const std::string root = test::fresh_directory("user-stores");
  test::ScopedEnv env("TESSARAN_USER_LOCAL", root);
  {
    // With 12, all three stores open, camera and film are read-only, and no database file appears
    // in the container.
    User user("org.example.stores.v7", 12);
    ASSERT_TRUE(user.camera_storage() && user.film_storage() && user.print_storage());
    EXPECT_TRUE(user.camera_storage()->read_only());
    EXPECT_TRUE(user.film_storage()->read_only());
    EXPECT_EQ(user.print_storage()->db_name(), "print_profiles_1_4.db");
    EXPECT_TRUE(fs::is_empty(user.container_path())) << "read-only stores create nothing";
  }
  {
    // With 4, the camera store is writable and creates its database, the print store is read-only,
    // and the film database is not created.
    User user("org.example.stores.v7", 4);
    EXPECT_FALSE(user.camera_storage()->read_only());
    EXPECT_TRUE(user.print_storage()->read_only());
    EXPECT_TRUE(fs::exists(user.container_path() + "/camera_profile_1_4.db"));
    EXPECT_FALSE(fs::exists(user.container_path() + "/film_profiles_1_4.db"));
  }
  // A container that cannot be made: every store says so, the camera store first.
  const std::string blocked = test::fresh_directory("user-blocked") + "/file";
  // The container path now runs through a regular file, so no directory can be made there.
  test::write_text(blocked, "not a folder");
  test::ScopedEnv blocked_env("TESSARAN_USER_LOCAL", blocked);
  test::LogWatch log;
  // Building the User with 0 logs one failure per store, in the order camera, film, print. The
  // film store then lists nothing.
  User user("org.example.stores.v7", 0);
  const std::string text = log.text();
  const auto camera = text.find(" **** camera::ProfileStorage Error: storage container dir is not created");
  const auto film = text.find(" **** ProfileStorage[film_profiles_1_4.db] Error: storage container dir is not created");
  const auto print = text.find(" **** ProfileStorage[print_profiles_1_4.db] Error: storage container dir is not created");
  ASSERT_NE(camera, std::string::npos) << text;
  EXPECT_LT(camera, film);
  EXPECT_LT(film, print);
  EXPECT_TRUE(user.film_storage()->get_list().empty());
}

}  // namespace
}  // namespace tessaran::platform
