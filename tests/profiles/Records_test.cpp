// Catalogue records: reading rules of every key kind, the MessagePack form against Python's
// msgpack, and the id hash the databases key their rows by.
#include <gtest/gtest.h>

#include <limits>

#include "profiles/support/Fixtures.h"
#include "framework/catalogue/ProfileRecords.h"

namespace tessaran::platform {
namespace {

using nlohmann::json;

TEST(ProfileRecord, ReadingRules) {
  // Each case below edits its own copy of this record.
  const json base = test::film_record("kodak-5219", 3, "/LUTs/film/kodak.xmp", false);
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    std::function<void(const ProfileRecord&)> check;
  };
  const Case cases[] = {
      {"absent optional keys keep their defaults", [](json& j) { j.erase("local_path"); j.erase("is_published"); },
       [](const ProfileRecord& r) {
         EXPECT_EQ(r.local_path, "");
         EXPECT_TRUE(r.is_video_enabled);
         EXPECT_FALSE(r.is_published);
         // Absent keys read as these defaults: an empty path, video enabled, not published, expand
         // mode -1, and updated_at 0.
         EXPECT_EQ(r.expand_mode, -1);
         EXPECT_EQ(r.updated_at, 0);
       }},
      {"a boolean counts as a number", [](json& j) { j["revision"] = true; },
       [](const ProfileRecord& r) { EXPECT_EQ(r.revision, 1); }},
      {"a float number is truncated", [](json& j) { j["revision"] = 7.9; },
       [](const ProfileRecord& r) { EXPECT_EQ(r.revision, 7); }},
      {"a negative size reads as its bit pattern", [](json& j) { j["file_size"] = -1; },
       [](const ProfileRecord& r) { EXPECT_EQ(r.file_size, ~std::uint64_t{0}); }},
      {"revisions are 64-bit", [](json& j) { j["revision"] = std::int64_t{1} << 40; },
       [](const ProfileRecord& r) { EXPECT_EQ(r.revision, std::int64_t{1} << 40); }},
      {"a partial exports object reads its missing member as 0", [](json& j) { j["exports"] = {{"count", 4}}; },
       [](const ProfileRecord& r) {
         EXPECT_EQ(r.exports_count, 4u);
         EXPECT_EQ(r.exports_files, 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps one case's edit from carrying over into the next.
    json j = base;
    c.edit(j);
    c.check(profile_item_from_json(j));
  }
}

TEST(ProfileRecord, RejectedRecordsNameTheirFault) {
  const json base = test::film_record("kodak-5219", 3, "/LUTs/film/kodak.xmp");
  struct Case {
    std::function<void(json&)> edit;
    const char* text;
  };
  const Case cases[] = {
      {[](json& j) { j["is_published"] = 1; }, "type must be boolean, but is number"},
      {[](json& j) { j.erase("datetime"); }, "key 'datetime' not found"},
      {[](json& j) { j["caption"] = 5; }, "type must be string, but is number"},
      {[](json& j) { j["revision"] = "3"; }, "type must be number, but is string"},
      // Converting these to an integer was undefined behaviour (found by fuzzing).
      {[](json& j) { j["revision"] = 1e300; }, "does not fit an integer field"},
      {[](json& j) { j["download_count"] = -1e19; }, "does not fit an integer field"},
      {[](json& j) { j["updated_at"] = std::numeric_limits<double>::quiet_NaN(); }, "does not fit an integer field"},
  };
  for (const Case& c : cases) {
    json j = base;
    c.edit(j);
    try {
      profile_item_from_json(j);
      // Reached only if the record was accepted instead of throwing.
      ADD_FAILURE() << "accepted: " << j.dump();
    } catch (const json::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

TEST(ProfileRecord, JsonFormRoundTrips) {
  json j = test::film_record("fuji-8543", 12, "/LUTs/film/fuji.xmp");
  j["expand_mode"] = 2;
  j["expand_impact"] = 0.5;
  j["exports"] = {{"count", 3}, {"files", 9}};
  const ProfileRecord r = profile_item_from_json(j);
  const json written = profile_item_to_json(r);
  // Both members of exports are written even though they are read separately. expand_impact is
  // written as a float and file_size as an unsigned number.
  EXPECT_EQ(written.at("exports"), (json{{"count", 3}, {"files", 9}}));
  EXPECT_TRUE(written.at("expand_impact").is_number_float());
  EXPECT_TRUE(written.at("file_size").is_number_unsigned());
  const ProfileRecord again = profile_item_from_json(written);
  // A second round trip yields the same JSON, so writing and reading are stable after the first
  // pass.
  EXPECT_EQ(profile_item_to_json(again), written);
}

TEST(CameraRecords, EveryKeyIsOptional) {
  // An empty object is accepted and every member keeps its default.
  const CameraProfileRecord empty = camera_profile_item_from_json(json::object());
  EXPECT_EQ(empty.id, "");
  EXPECT_TRUE(empty.is_video_enabled);
  EXPECT_FALSE(empty.is_published);
  const CameraModelRecord model =
      camera_model_from_json({{"id", "a7"}, {"formats", {"slog3", "slog2"}}, {"vendor_id", "sony"}});
  EXPECT_EQ(model.formats, (std::vector<std::string>{"slog3", "slog2"}));
  EXPECT_EQ(camera_model_to_json(model).at("vendor_id"), "sony");
  // A string in place of the formats array throws a type error instead of being read as a
  // one-element list.
  EXPECT_THROW(camera_model_from_json({{"formats", "slog3"}}), json::type_error);
  EXPECT_EQ(camera_vendor_from_json({{"name", "Sony"}}).name, "Sony");
}

TEST(ProfileData, MessagePackAgreesWithPythonMsgpack) {
  const std::string dir = test::fresh_directory("msgpack");
  const json record = test::film_record("ilford-hp5", 2, "/LUTs/film/hp5.xmp");
  // Python packs the record; our reader must see the same value, and Python must read ours.
  test::write_text(dir + "/record.json", record.dump());
  // The Python snippet reads the JSON file and writes the packed bytes to stdout, which
  // run_command captures.
  const std::string pack = "import json,msgpack,sys; sys.stdout.buffer.write(msgpack.packb(json.load(open('" + dir +
                           "/record.json'))))";
  std::string packed;
  // TESSARAN_PYTHON names the interpreter. The script is quoted so the shell passes it to -c as
  // one argument.
  ASSERT_EQ(test::run_command(std::string(TESSARAN_PYTHON) + " -c " + test::quote(pack), &packed), 0);
  EXPECT_EQ(decode_profile_data(std::vector<std::uint8_t>(packed.begin(), packed.end())), record);

  const auto ours = encode_profile_data(record);
  test::write_text(dir + "/ours.msgpack", std::string(ours.begin(), ours.end()));
  // Decodes our bytes in Python and prints them as JSON, which is then compared with the original
  // record.
  const std::string unpack = "import json,msgpack; print(json.dumps(msgpack.unpackb(open('" + dir +
                             "/ours.msgpack','rb').read())))";
  std::string text;
  ASSERT_EQ(test::run_command(std::string(TESSARAN_PYTHON) + " -c " + test::quote(unpack), &text), 0);
  EXPECT_EQ(json::parse(text), record);

  // Strict: one byte past the value is an error.
  auto longer = ours;
  longer.push_back(0xc0);
  EXPECT_THROW(decode_profile_data(longer), json::parse_error);
}

// Rows nested level upon level (two bytes a level) used to exhaust the stack; the limit
// refuses them, and a record of ordinary depth still reads.
TEST(ProfileData, DeeplyNestedRowsAreRefusedNotRecursedInto) {
  for (const std::uint8_t level : {std::uint8_t{0x91}, std::uint8_t{0x81}}) {
    std::vector<std::uint8_t> nested;
    // 200000 levels per form, each followed by one final byte, which is far beyond the 64-level
    // limit.
    for (int i = 0; i < 200000; ++i) {
      nested.push_back(level);
      if (level == 0x81) nested.insert(nested.end(), {0xa1, 'k'});  // a one-entry map: key "k"
    }
    nested.push_back(0xc0);
    try {
      decode_profile_data(nested);
      ADD_FAILURE() << "accepted";
    } catch (const json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("nested deeper than 64 levels"), std::string::npos) << e.what();
    }
  }
  json deep = {{"id", "x"}};
  // One object wrapped in 60 arrays gives 61 levels, which is still below the limit of 64.
  for (int i = 0; i < 60; ++i) deep = json::array({deep});
  EXPECT_EQ(decode_profile_data(encode_profile_data(deep)), deep);
}

TEST(ProfileData, HashIsFnv1aOfTheIdBytes) {
  // Reference values of 64-bit FNV-1a.
  EXPECT_EQ(profile_hash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(profile_hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(profile_hash("foobar"), 0x85944171f73967e8ull);
}

}  // namespace
}  // namespace tessaran::platform
