// The film, print and camera catalogues over databases written by Python's sqlite3 and msgpack:
// listing order and filters, lookups, damaged rows, a writer holding the database, missing
// files, and the writable stores' schema synchronisation, refresh and updates.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/Environment.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/film/ProfileStorage.h"

// Passed to posix_spawnp below so the spawned sqlite3 runs with this process's environment.
extern char** environ;

namespace tessaran::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a film row that passes every listing filter (actual, published, video enabled), with its
// record at the same revision. extra replaces single columns; for example, {{"is_actual", 0}}
// turns the 1 into 0.
json film_row(const std::string& id, std::int64_t revision, json extra = json::object()) {
  json row{{"id", id},           {"caption", "Caption of " + id}, {"revision", revision},
           {"is_actual", 1},     {"db_version", 1101},            {"is_published", 1},
           {"is_video_enabled", 1}, {"record", test::film_record(id, revision, "/LUTs/film/" + id + ".xmp")}};
  for (auto& [key, value] : extra.items()) row[key] = value;
  return row;
}

// A film catalogue whose rows exercise every filter of the listing and the lookup.
std::string make_film_catalogue(const std::string& dir) {
  // Writes the catalogue at dir/film_profiles_1_4.db and returns that path.
  const std::string db = dir + "/film_profiles_1_4.db";
  // Each row tests one rule. a-film and g-big hold two revisions each, and g-big's second, 2^33 =
  // 8589934592, needs more than 32 bits. c-hidden is not actual, d-unpublished is unpublished with
  // ordered_index 7, e-photo has video off, and f-zero-hash has a zero hash. h-damaged's only
  // revision and i-film's revision 2 carry data that cannot be decoded.
  json rows = json::array({
      film_row("b-film", 1, {{"ordered_index", 4}}),
      film_row("a-film", 3, {{"ordered_index", 0}}),
      film_row("a-film", 5, {{"ordered_index", 1}}),
      film_row("c-hidden", 1, {{"is_actual", 0}}),
      film_row("d-unpublished", 1, {{"is_published", 0}, {"ordered_index", 7}}),
      film_row("e-photo", 1, {{"is_video_enabled", 0}}),
      film_row("f-zero-hash", 1, {{"hash", 0}}),
      film_row("g-big", 70000),
      film_row("g-big", std::int64_t{1} << 33),
      film_row("h-damaged", 1, {{"data_hex", "c1"}}),
      film_row("i-film", 1),
      film_row("i-film", 2, {{"data_hex", "81a26964"}}),
  });
  test::make_catalogue({{"db", db}, {"kind", "film"}, {"profiles", rows}});
  return db;
}

TEST(FilmStore, ListsInIdOrderWithTheFilters) {
  const std::string dir = test::fresh_directory("film-list");
  make_film_catalogue(dir);
  film::ProfileStorage store(dir, true);
  // The listing has one entry per row that passes the filters, in id order. Ids with two rows
  // appear twice and undecodable rows still appear, while c-hidden, d-unpublished and e-photo drop
  // out.
  const std::vector<std::string> published{"a-film", "a-film", "b-film", "f-zero-hash", "g-big",
                                           "g-big",  "h-damaged", "i-film", "i-film"};
  {
    // With the variable unset, test mode is off.
    test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
    EXPECT_EQ(store.get_list(), published);
  }
  {
    // Read at every listing, not at construction.
    test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", "1");
    std::vector<std::string> all = published;
    // In test mode unpublished rows are listed too, and d-unpublished sorts after b-film at
    // position 3.
    all.insert(all.begin() + 3, "d-unpublished");
    EXPECT_EQ(store.get_list(), all);
  }
}

TEST(FilmStore, FindTakesTheNewestActualRevision) {
  const std::string dir = test::fresh_directory("film-find");
  make_film_catalogue(dir);
  film::ProfileStorage store(dir, true);
  test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
  struct Case {
    const char* id;
    int code;
    std::int64_t revision;
  };
  const Case cases[] = {
      {"a-film", 0, 5},                        // the newest of two
      {"g-big", 0, std::int64_t{1} << 33},     // revisions compared as 64-bit values
      {"d-unpublished", 0, 1},                 // found whether published or not
      {"e-photo", 0, 1},                       // found though not listed
      {"f-zero-hash", 0, 1},                   // found by its id, whatever its hash column holds
      {"i-film", 0, 1},                        // revision 2 cannot be decoded: the next one
      {"c-hidden", 602, 0},                    // not actual
      {"unknown", 602, 0},
      {"h-damaged", 400, 0},                   // the only revision cannot be decoded
      {"a-film' OR '1'='1", 602, 0},           // values are bound, never SQL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Every lookup here passes -1 as db_version. The check after the loop shows that 1102 in that
    // place excludes rows stored with 1101.
    const expected<ProfileRecord> found = store.find(c.id, -1);
    if (c.code == 0) {
      // A success carries the newest actual revision that decodes.
      ASSERT_TRUE(found) << found.error().message();
      EXPECT_EQ(found->id, c.id);
      EXPECT_EQ(found->revision, c.revision);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().value(), c.code);
      if (c.code == 602) {
        // 602 comes with this message; 400 marks a row that was found but could not be decoded.
        EXPECT_EQ(found.error().message(), "Film profile has not been found...");
      }
    }
  }
  // The a-film rows carry db_version 1101, so a lookup with 1102 finds neither.
  EXPECT_FALSE(store.find("a-film", 1102)) << "db_version filter";
  // index_of gives the ordered_index of the newest actual row: 1 for a-film's revision 5, not the
  // 0 of revision 3.
  EXPECT_EQ(store.index_of(*store.find("a-film", -1)), 1);
  EXPECT_EQ(store.index_of(*store.find("d-unpublished", -1)), 7);
  ProfileRecord hidden;
  hidden.id = "c-hidden";
  // A row that is not actual has no index, so the result is -1.
  EXPECT_EQ(store.index_of(hidden), -1);
}

TEST(FilmStore, DamagedRowsAreLoggedAndSkipped) {
  const std::string dir = test::fresh_directory("film-damaged");
  make_film_catalogue(dir);
  film::ProfileStorage store(dir, true);
  test::LogWatch log;
  // The lookup succeeds through revision 1. The skipped revision 2 is logged with the store's
  // database name, its id and its revision.
  EXPECT_TRUE(store.find("i-film", -1));
  EXPECT_NE(log.text().find("ProfileStorage[film_profiles_1_4.db] Error: profile i-film revision 2"),
            std::string::npos)
      << log.text();
}

TEST(FilmStore, SqlTextInAnIdIsStoredAsText) {
  const std::string dir = test::fresh_directory("film-injection");
  film::ProfileStorage store(dir, false);
  const std::string id = "x'); DROP TABLE profiles; --";
  // update_profile returns a falsy Error on success. This id is full of SQL syntax and must be
  // stored as a plain value.
  ASSERT_FALSE(store.update_profile(profile_item_from_json(test::film_record(id, 1, "/LUTs/film/x.xmp")), false));
  ASSERT_FALSE(store.update_profile(profile_item_from_json(test::film_record("y", 1, "/LUTs/film/y.xmp")), false));
  // Both rows are listed in id order, so the profiles table still exists and the SQL-like id came
  // back unchanged.
  EXPECT_EQ(store.get_list(), (std::vector<std::string>{id, "y"}));
  const auto found = store.find(id, -1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
}

TEST(FilmStore, MissingDatabaseOnAReadOnlyStoreIsEmptyAndNotCreated) {
  const std::string dir = test::fresh_directory("film-missing");
  // print::ProfileStorage is held through a film::ProfileStorage pointer, so both kinds run the
  // same checks.
  for (const bool print : {false, true}) {
    std::unique_ptr<film::ProfileStorage> store =
        print ? std::make_unique<print::ProfileStorage>(dir, true) : std::make_unique<film::ProfileStorage>(dir, true);
    EXPECT_TRUE(store->get_list().empty());
    const auto found = store->find("a-film", -1);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().value(), 602);
    EXPECT_EQ(store->index_of(ProfileRecord{}), -1);
    // A read-only store over a missing file gives empty answers and never creates the database, so
    // the directory stays empty.
    EXPECT_FALSE(fs::exists(store->db_path())) << store->db_path();
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(FilmStore, AWriterHoldingTheDatabaseIsWaitedFor) {
  const std::string dir = test::fresh_directory("film-busy");
  const std::string db = make_film_catalogue(dir);
  film::ProfileStorage store(dir, true);
  test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
  const auto expected_list = store.get_list();
  ASSERT_FALSE(expected_list.empty());

  // The sqlite3 tool takes the exclusive lock, says so with a marker file, and keeps it 1 s.
  const std::string marker = dir + "/locked";
  // The child sqlite3 takes the exclusive lock, touches the marker, sleeps one second and then
  // commits.
  std::vector<std::string> args{"sqlite3", db, "BEGIN EXCLUSIVE;", ".shell touch " + marker, ".shell sleep 1",
                                "COMMIT;"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ), 0);
  // Waits up to 1000 × 5 ms = 5 s for the marker, so the reads below run while the lock is held.
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(marker));
  // The lock is held: a reader without a busy timeout is turned away at once.
  std::string refused;
  // The command-line reader has no busy timeout and fails with a "locked" message, which shows the
  // lock is in place.
  EXPECT_NE(test::run_command("sqlite3 " + test::quote(db) + " 'SELECT count(*) FROM profiles' 2>&1", &refused), 0);
  EXPECT_NE(refused.find("locked"), std::string::npos) << refused;

  // The store's listing still equals the one taken before the lock, so the store waits for the
  // writer instead of failing.
  EXPECT_EQ(store.get_list(), expected_list);
  int status = 0;
  // Reaps the child and checks that it exited with status 0 after committing.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---- camera catalogue ----------------------------------------------------------------------

json camera_profile_row(const std::string& id, const std::string& vendor, const std::string& model,
                        const std::string& format, const std::string& caption, json extra = json::object()) {
  // The record and the row both carry the vendor, model and format ids and revision 2. extra
  // replaces row columns only and leaves the record as built.
  json record{{"id", id},           {"caption", caption},       {"vendor_id", vendor}, {"model_id", model},
              {"format_id", format}, {"local_path", "/LUTs/camera/" + id + ".xmp"}, {"revision", 2}};
  json row{{"id", id},           {"caption", caption}, {"is_published", 1}, {"is_video_enabled", 1},
           {"db_version", 1101}, {"vendor_id", vendor}, {"model_id", model}, {"format_id", format},
           {"revision", 2},      {"record", record}};
  for (auto& [key, value] : extra.items()) row[key] = value;
  return row;
}

// Builds a vendor or model row whose record repeats the id, uses the name as caption and adds any
// record_extra fields. The row's is_published decides whether it is listed.
json named_row(const std::string& id, const std::string& name, int published, json record_extra = json::object()) {
  json record{{"id", id}, {"name", name}, {"caption", name}};
  for (auto& [key, value] : record_extra.items()) record[key] = value;
  return json{{"id", id}, {"name", name}, {"is_published", published}, {"record", record}};
}

std::string make_camera_catalogue(const std::string& dir) {
  const std::string db = dir + "/camera_profile_1_4.db";
  // Of the first vendor's four models, the first lists two formats, the third is unpublished and
  // the fourth loses its record below. The last model belongs to the other vendor.
  json models = json::array({named_row("fx3", "FX3", 1, {{"vendor_id", "sony"}, {"formats", {"slog3", "slog2"}}}),
                             named_row("a7s", "A7S III", 1, {{"vendor_id", "sony"}}),
                             named_row("fx6", "FX6", 0, {{"vendor_id", "sony"}}),
                             named_row("broken", "Broken", 1, {{"vendor_id", "sony"}}),
                             named_row("alexa", "ALEXA Mini", 1, {{"vendor_id", "arri"}})});
  // Each record's vendor id is copied into its row column, which is the column the model listing
  // filters on.
  for (auto& m : models) m["vendor_id"] = m["record"]["vendor_id"];
  // models[3] is the "broken" model, whose record is replaced by data that cannot be decoded.
  models[3].erase("record");
  models[3]["data_hex"] = "ff00";
  // The profiles cover a zero hash, video off, unpublished, undecodable data and a second vendor.
  test::make_catalogue(
      {{"db", db},
       {"kind", "camera"},
       {"vendors", {named_row("sony", "Sony", 1), named_row("arri", "ARRI", 1), named_row("zeta", "Zeta", 0)}},
       {"models", models},
       {"profiles",
        {camera_profile_row("sony-fx3-slog3", "sony", "fx3", "slog3", "S-Log3"),
         camera_profile_row("sony-fx3-slog2", "sony", "fx3", "slog2", "S-Log2", {{"hash", 0}}),
         camera_profile_row("sony-fx3-photo", "sony", "fx3", "photo", "Photo", {{"is_video_enabled", 0}}),
         camera_profile_row("sony-fx3-beta", "sony", "fx3", "beta", "Beta", {{"is_published", 0}}),
         camera_profile_row("sony-fx3-bad", "sony", "fx3", "bad", "Bad", {{"data_hex", "93"}}),
         camera_profile_row("arri-alexa-logc", "arri", "alexa", "logc", "LogC")}}});
  return db;
}

// Collects the ids of any records, in their order.
std::vector<std::string> ids_of(const auto& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

TEST(CameraStore, VendorModelProfileCascade) {
  const std::string dir = test::fresh_directory("camera-cascade");
  make_camera_catalogue(dir);
  test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
  camera::ProfileStorage store(dir, true);
  // Vendors come in id order, and the unpublished third vendor is left out.
  EXPECT_EQ(ids_of(store.get_vendors()), (std::vector<std::string>{"arri", "sony"}));
  test::LogWatch log;
  const auto models = store.get_models("sony");
  // "Broken" cannot be decoded: logged, the others listed by name.
  EXPECT_EQ(ids_of(models), (std::vector<std::string>{"a7s", "fx3"}));
  EXPECT_NE(log.text().find("camera::ProfileStorage Error: row broken"), std::string::npos) << log.text();
  // models[1] is the two-format model; its formats come from the record in stored order.
  EXPECT_EQ(models[1].formats, (std::vector<std::string>{"slog3", "slog2"}));
  EXPECT_TRUE(store.get_models("nobody").empty());
  // Ordered by caption, video profiles only, the undecodable one left out.
  EXPECT_EQ(ids_of(store.get_profiles("sony", "fx3", -1)),
            (std::vector<std::string>{"sony-fx3-slog2", "sony-fx3-slog3"}));
  EXPECT_EQ(ids_of(store.get_profiles("arri", "alexa", -1)), (std::vector<std::string>{"arri-alexa-logc"}));
  // The second vendor's profile is stored with db_version 1101, so a query for 1102 lists nothing.
  EXPECT_TRUE(store.get_profiles("arri", "alexa", 1102).empty());
}

TEST(CameraStore, FindByIdAndHash) {
  const std::string dir = test::fresh_directory("camera-find");
  make_camera_catalogue(dir);
  test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
  camera::ProfileStorage store(dir, true);
  struct Case {
    const char* id;
    int code;
  };
  // Lookup by id finds profiles whether video is off or the hash is zero, but not unpublished ones
  // (602). Undecodable data gives 400, and SQL text in the id matches nothing.
  for (const Case& c : {Case{"sony-fx3-slog3", 0}, Case{"sony-fx3-slog2", 0}, Case{"sony-fx3-photo", 0},
                        Case{"sony-fx3-beta", 602}, Case{"sony-fx3-bad", 400}, Case{"nobody", 602},
                        Case{"x' OR 1=1 --", 602}}) {
    SCOPED_TRACE(c.id);
    const auto found = store.find_profile(std::string(c.id), -1);
    EXPECT_EQ(found ? 0 : found.error().value(), c.code);
    if (found) {
      EXPECT_EQ(found->id, c.id);
    }
  }
  // The hash overload matches profile_hash of the id against the row's hash column.
  EXPECT_EQ(store.find_profile(profile_hash("sony-fx3-slog3"), -1)->format_id, "slog3");
  // The hash column of this row was never filled: only the id finds it.
  EXPECT_FALSE(store.find_profile(profile_hash("sony-fx3-slog2"), -1));
}

TEST(CameraStore, TestModeIsFixedAtConstruction) {
  const std::string dir = test::fresh_directory("camera-test-mode");
  make_camera_catalogue(dir);
  std::unique_ptr<camera::ProfileStorage> store;
  {
    // Even an empty value turns test mode on, and the camera store reads it only while it is
    // constructed.
    test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", "");
    store = std::make_unique<camera::ProfileStorage>(dir, true);
  }
  // Test mode stays on after the variable is restored. The film store differs, since it reads the
  // variable at each listing.
  EXPECT_TRUE(store->test_mode());
  EXPECT_EQ(ids_of(store->get_vendors()), (std::vector<std::string>{"arri", "sony", "zeta"}));
  EXPECT_TRUE(store->find_profile(std::string("sony-fx3-beta"), -1));
  test::ScopedEnv env("TESSARAN_TEST_MODE_PROFILES", std::nullopt);
  // Unsetting the variable now changes nothing: the unpublished vendor still counts, three vendors
  // in all.
  EXPECT_EQ(store->get_vendors().size(), 3u);
}

TEST(CameraStore, MissingDatabaseOnAReadOnlyStoreIsEmptyAndNotCreated) {
  const std::string dir = test::fresh_directory("camera-missing");
  camera::ProfileStorage store(dir, true);
  EXPECT_TRUE(store.get_vendors().empty());
  EXPECT_TRUE(store.get_models("sony").empty());
  EXPECT_TRUE(store.get_profiles("sony", "fx3", -1).empty());
  // Gives 602, as for any unknown id, and no database is created.
  EXPECT_EQ(store.find_profile(std::string("a"), -1).error().value(), 602);
  EXPECT_TRUE(fs::is_empty(dir));
}

// ---- writable stores -----------------------------------------------------------------------

json describe(const std::string& db) {
  // Runs describe_schema.py from the test data directory with the configured Python and parses its
  // JSON. Callers index ["tables"][name] as a list of columns, each with name, default and
  // notnull, in column order.
  std::string text;
  EXPECT_EQ(test::run_command(std::string(TESSARAN_PYTHON) + " " +
                                  test::quote(std::string(TESSARAN_TEST_DATA_DIR) + "/describe_schema.py") + " " +
                                  test::quote(db),
                              &text),
            0);
  return json::parse(text);
}

TEST(WritableStores, NewDatabasesGetTheCatalogueSchema) {
  // The reference schema is the one the fixture script writes for the profile fetcher's files.
  const std::string reference = test::fresh_directory("schema-reference");
  make_film_catalogue(reference);
  make_camera_catalogue(reference);
  const std::string dir = test::fresh_directory("schema-new");
  // The time window around opening the three writable stores bounds the updated_at defaults
  // checked below.
  const auto before = std::time(nullptr);
  film::ProfileStorage film(dir, false);
  print::ProfileStorage print(dir, false);
  camera::ProfileStorage camera(dir, false);
  const auto after = std::time(nullptr);
  EXPECT_EQ(describe(dir + "/film_profiles_1_4.db"), describe(reference + "/film_profiles_1_4.db"));
  // The print database is compared with the film reference, so both kinds share one schema.
  EXPECT_EQ(describe(dir + "/print_profiles_1_4.db"), describe(reference + "/film_profiles_1_4.db"));
  // The camera tables' "updated_at" defaults to the time the description was made.
  json ours = describe(dir + "/camera_profile_1_4.db");
  json theirs = describe(reference + "/camera_profile_1_4.db");
  for (const char* table : {"profiles", "vendors", "models", "formats"}) {
    // Columns are paired by position in ours and theirs, so both descriptions must list them in
    // the same order; only updated_at is patched.
    for (std::size_t i = 0; i < ours["tables"][table].size(); ++i) {
      json& column = ours["tables"][table][i];
      if (column["name"] != "updated_at") continue;
      // The default is a timestamp from table creation and must lie between before and after. It
      // then takes the reference's value so the whole description can be compared.
      const auto time = std::stoll(column["default"].get<std::string>());
      EXPECT_GE(time, before);
      EXPECT_LE(time, after);
      column["default"] = theirs["tables"][table][i]["default"];
    }
  }
  EXPECT_EQ(ours, theirs);
}

TEST(WritableStores, SynchronisationKeepsRowsAndAddsWhatIsMissing) {
  const std::string dir = test::fresh_directory("schema-sync");
  const std::string db = dir + "/print_profiles_1_4.db";
  // An older catalogue: "profiles" without "film_type" and with a column of its own, "instance"
  // with a text hash, "time_keys" missing, one row.
  ASSERT_EQ(test::run_command(
                "sqlite3 " + test::quote(db) + " " +
                test::quote("CREATE TABLE profiles (\"index\" INTEGER PRIMARY KEY NOT NULL, ordered_index INTEGER "
                            "NOT NULL, updated_at INTEGER NOT NULL, id TEXT NOT NULL, caption TEXT NOT NULL, hash "
                            "INTEGER NOT NULL, revision INTEGER NOT NULL, is_actual INTEGER NOT NULL DEFAULT 1, data "
                            "BLOB NOT NULL, db_version INTEGER NOT NULL DEFAULT 0, is_published INTEGER NOT NULL "
                            "DEFAULT 0, is_video_enabled INTEGER NOT NULL DEFAULT 1, is_photo_enabled INTEGER NOT "
                            "NULL DEFAULT 1, color_type INTEGER NOT NULL DEFAULT 0, legacy TEXT); "
                            "CREATE TABLE instance (\"index\" INTEGER PRIMARY KEY NOT NULL, instance_id INTEGER NOT "
                            "NULL, updated_at INTEGER NOT NULL, hash TEXT NOT NULL); "
                            "INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, revision, data, "
                            "db_version, is_published) VALUES (0, 1, 'kept', 'Kept', 0, 1, X'80', 1101, 1);")),
            0);
  // Opening a writable store over the older file synchronises its schema, and the log captures
  // what was left unchanged.
  test::LogWatch log;
  print::ProfileStorage store(dir, false);
  const json schema = describe(db);
  // The missing table is created.
  EXPECT_TRUE(schema["tables"].contains("time_keys"));
  bool film_type = false, legacy = false;
  for (const json& column : schema["tables"]["profiles"]) {
    // The added column is NOT NULL with default 0, which is how the existing row gets film_type 0.
    if (column["name"] == "film_type") film_type = column["default"] == "0" && column["notnull"] == 1;
    if (column["name"] == "legacy") legacy = true;
  }
  EXPECT_TRUE(film_type);
  EXPECT_TRUE(legacy) << "undescribed columns stay";
  std::string rows;
  test::run_command("sqlite3 " + test::quote(db) + " 'SELECT id, film_type FROM profiles'", &rows);
  EXPECT_EQ(rows, "kept|0\n");
  // A column whose type differs is logged and kept as it is, as is a column the schema does not
  // describe.
  EXPECT_NE(log.text().find("instance.hash has type TEXT instead of INTEGER; left alone"), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("undescribed column legacy; left alone"), std::string::npos);
}

class FilmRefresh : public ::testing::Test {
 protected:
  // Each test gets a directory with LUTs/film and one lut.png, made with size argument 2 and the
  // identity shape. That image serves as all three images of every xmp written by make_lut.
  void SetUp() override {
    dir_ = test::fresh_directory("film-refresh");
    fs::create_directories(dir_ + "/LUTs/film");
    test::make_lut_png(dir_ + "/lut.png", 2, test::LutShape::identity);
  }
  // Writes an xmp under LUTs/film carrying the given values.
  void make_lut(const std::string& name, json values = json::object()) {
    test::make_xmp({{"path", dir_ + "/LUTs/film/" + name},
                    {"values", values},
                    {"images", {dir_ + "/lut.png", dir_ + "/lut.png", dir_ + "/lut.png"}}});
  }
  // Runs a query through sqlite3's JSON output. A query with no rows prints nothing, which becomes
  // an empty array.
  json column(const std::string& sql) {
    std::string out;
    test::run_command("sqlite3 -json " + test::quote(dir_ + "/film_profiles_1_4.db") + " " + test::quote(sql), &out);
    return out.empty() ? json::array() : json::parse(out);
  }
  std::string dir_;
};

TEST_F(FilmRefresh, RowsFollowTheirLutFiles) {
  make_lut("present.xmp", {{"nsexpandBlendingMode", 2}, {"nsexpandImpact", 0.25}});
  make_lut("plain.xmp");
  json plain = test::film_record("plain", 1, "\\LUTs\\film\\plain.xmp");
  // plain's record sets expand_mode 1 itself, its file adds no values, and its path uses
  // backslashes.
  plain["expand_mode"] = 1;
  // This path leaves the LUTs folder and points at the database itself.
  json outside = test::film_record("outside", 1, "/LUTs/film/../../film_profiles_1_4.db");
  json rows = json::array({
      {{"id", "present"}, {"caption", "P"}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
       {"ordered_index", 9}, {"record", test::film_record("present", 1, "/LUTs/film/present.xmp")}},
      {{"id", "plain"}, {"caption", "Q"}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
       {"ordered_index", 3}, {"record", plain}},
      {{"id", "gone"}, {"caption", "G"}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
       {"record", test::film_record("gone", 1, "/LUTs/film/gone.xmp")}},
      {{"id", "outside"}, {"caption", "O"}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
       {"record", outside}},
      // A record that cannot be decoded tells nothing about its file: the row keeps its mark.
      {{"id", "undecodable"}, {"caption", "U"}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
       {"data_hex", "c1"}},
  });
  test::make_catalogue({{"db", dir_ + "/film_profiles_1_4.db"}, {"kind", "film"}, {"profiles", rows}});
  // Opening the writable store refreshes every row against its LUT file.
  film::ProfileStorage store(dir_, false);
  // gone (no file) and outside (escaping path) lose is_actual and get index 0. The actual rows are
  // renumbered 0, 1, 2 in id order, replacing the stored 9 and 3, and undecodable keeps its actual
  // mark.
  EXPECT_EQ(column("SELECT id, is_actual, ordered_index FROM profiles ORDER BY id"),
            json::parse(R"([{"id":"gone","is_actual":0,"ordered_index":0},
                            {"id":"outside","is_actual":0,"ordered_index":0},
                            {"id":"plain","is_actual":1,"ordered_index":0},
                            {"id":"present","is_actual":1,"ordered_index":1},
                            {"id":"undecodable","is_actual":1,"ordered_index":2}])"));
  // The expand settings came from the file, and the row was written anew for them.
  const auto present = store.find("present", -1);
  ASSERT_TRUE(present);
  // The xmp's blending mode 2 and impact 0.25 were written into the record.
  EXPECT_EQ(present->expand_mode, 2);
  EXPECT_FLOAT_EQ(present->expand_impact, 0.25f);
  // plain keeps the expand mode its record already had.
  EXPECT_EQ(store.find("plain", -1)->expand_mode, 1);
  // Only actual rows are listed.
  EXPECT_EQ(store.get_list(), (std::vector<std::string>{"plain", "present", "undecodable"}));
}

TEST_F(FilmRefresh, UpdateProfileWritesOnlyWhatIsNewer) {
  make_lut("a.xmp");
  film::ProfileStorage store(dir_, false);
  // Revision 2 of "a", whose LUT file exists.
  ProfileRecord r = profile_item_from_json(test::film_record("a", 2, "/LUTs/film/a.xmp"));
  r.expand_mode = 0;
  ASSERT_FALSE(store.update_profile(r, false));
  // A row after it, so that a new row of "a" cannot take its old place again.
  ASSERT_FALSE(store.update_profile(profile_item_from_json(test::film_record("b", 1, "/LUTs/film/b.xmp")), false));
  const auto first = column("SELECT \"index\" FROM profiles WHERE id = 'a'");
  ASSERT_EQ(first.size(), 1u);
  test::LogWatch log;
  // The same revision again is not newer, so it is skipped with an "is actual" log and no error,
  // and the row keeps its index.
  EXPECT_FALSE(store.update_profile(r, false));
  EXPECT_NE(log.text().find("ProfileStorage[film_profiles_1_4.db] profile a is actual"), std::string::npos);
  EXPECT_EQ(column("SELECT \"index\" FROM profiles WHERE id = 'a'"), first);
  // When forced, the row is deleted and inserted again. Its index changes, since the "b" row stops
  // the old index from being reused.
  ASSERT_FALSE(store.update_profile(r, true));
  EXPECT_NE(column("SELECT \"index\" FROM profiles WHERE id = 'a'"), first) << "forced: deleted and inserted again";
  // 2^35 = 34359738368 needs more than 32 bits, is newer than 2, and is written as is.
  r.revision = std::int64_t{1} << 35;
  ASSERT_FALSE(store.update_profile(r, false));
  // The stored hash is profile_hash("a") read as a signed 64-bit integer, the only integer type
  // SQLite stores.
  EXPECT_EQ(column("SELECT revision, db_version, hash FROM profiles WHERE id = 'a'"),
            json::parse("[{\"revision\":" + std::to_string(r.revision) + ",\"db_version\":1101,\"hash\":" +
                        std::to_string(static_cast<std::int64_t>(profile_hash("a"))) + "}]"));
  film::ProfileStorage read_only(dir_, true);
  // A read-only store refuses the update with 604.
  EXPECT_EQ(read_only.update_profile(r, true).value(), 604);
}

TEST(WritableStores, CameraHashesAreFilledForKnownVersions) {
  const std::string dir = test::fresh_directory("camera-hashes");
  const std::string db = dir + "/camera_profile_1_4.db";
  // Both rows start with hash 0; "old" has db_version 1101 and "new" has 1102.
  test::make_catalogue({{"db", db},
                        {"kind", "camera"},
                        {"profiles",
                         {camera_profile_row("old", "v", "m", "f1", "Old", {{"hash", 0}}),
                          camera_profile_row("new", "v", "m", "f2", "New", {{"hash", 0}, {"db_version", 1102}})}}});
  // Opening the store writable fills the hash for the 1101 row only, as the query below shows.
  camera::ProfileStorage store(dir, false);
  std::string rows;
  test::run_command("sqlite3 " + test::quote(db) + " 'SELECT id, hash FROM profiles ORDER BY id'", &rows);
  EXPECT_EQ(rows, "new|0\nold|" + std::to_string(static_cast<std::int64_t>(profile_hash("old"))) + "\n");
  EXPECT_TRUE(store.find_profile(profile_hash("old"), -1));
  EXPECT_TRUE(store.find_profile(std::string("new"), -1)) << "found by id although its hash stays 0";
}

}  // namespace
}  // namespace tessaran::platform
