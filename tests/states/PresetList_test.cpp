// Reading the preset lists of the bundle from fixtures and from fixtures broken on purpose.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/states/ProfileList.h"

namespace {

using namespace tessaran::states;
using tessaran::Error;

// Reads the whole fixture as bytes. A missing file records a failure but returns an empty string,
// so the test goes on and fails later on the content.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAN_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture with the first occurrence of `from` replaced by `to`.
std::string variant(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = fixture(name);
  // Only the first occurrence is replaced, so a pattern that appears in several items changes the
  // first item only.
  const auto at = text.find(from);
  // A pattern not found is a failure, and the text comes back unchanged, so a drifted fixture
  // cannot quietly pass as "broken".
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Reads any list kind from text held in memory, passing a fixed bundle-style path alongside. An
// Error that tests false means success.
template <typename List>
Error read(List& list, const std::string& text) {
  std::istringstream in(text);
  return read_profile_list(list, in, "/bundle/profiles/test/index_film.json");
}

// Reads the fixture with the same reading rules as a single record would use.
TEST(PresetList, GrainListReadsWithTheRecordsReadingRules) {
  GrainProfileList list;
  ASSERT_FALSE(read(list, fixture("grain_list.json")));
  EXPECT_EQ(list.name, "grain");
  EXPECT_EQ(list.group_name, "film");
  EXPECT_EQ(list.revision, 3);
  EXPECT_EQ(list.default_id, "coarse_16");
  ASSERT_EQ(list.profiles.size(), 3u);
  const Grain& fine = list.profiles[0].profile;
  EXPECT_EQ(list.profiles[0].name, "Fine 35mm");
  // scale and resolution_factor keep only the file's value; the triples keep the file's range.
  EXPECT_EQ(fine.scale, (RangedValue{2, 1, 48, 1, 2.5f}));
  EXPECT_EQ(fine.resolution_factor, (RangedValue{50, 100, 0, 0.1f, 16}));
  EXPECT_EQ(fine.amount, (RangedTriple{40, 0, 200}));
  EXPECT_EQ(fine.canvas_size.width, 4096.0f);
  EXPECT_EQ(fine.cluster_size, 1.2f);
  EXPECT_FALSE(fine.is_colored);
  EXPECT_EQ(fine.resolution_type, 1);
  EXPECT_EQ(fine.type, 1);
  // find returns a pointer into profiles, or nullptr for an unknown id.
  ASSERT_NE(list.find("super_8"), nullptr);
  EXPECT_EQ(list.find("super_8")->name, "Super 8");
  EXPECT_EQ(list.find("nothing"), nullptr);
}

// Lowering the grain class version to 1 stops the reader from taking resolution_factor,
// resolution_type and type. Every item keeps their defaults, while the older keys, such as amount,
// are still read.
TEST(PresetList, OldGrainVersionKeepsTheDefaultsOfLaterKeys) {
  GrainProfileList list;
  ASSERT_FALSE(read(list, variant("grain_list.json", "\"cereal_class_version\": 5", "\"cereal_class_version\": 1")));
  ASSERT_EQ(list.profiles.size(), 3u);
  for (const auto& item : list.profiles) {
    EXPECT_EQ(item.profile.resolution_factor, (RangedValue{75, 100, 0, 0.1f, 16})) << item.id;
    EXPECT_EQ(item.profile.resolution_type, 0) << item.id;
    EXPECT_EQ(item.profile.type, 0) << item.id;
  }
  EXPECT_EQ(list.profiles[0].profile.amount, (RangedTriple{40, 0, 200}));
}

// The reordered fixture holds only the first item, with its keys in another order. It must read to
// an equal record and the same default id.
TEST(PresetList, KeysInAnotherOrderReadTheSameList) {
  GrainProfileList ordered, reordered;
  ASSERT_FALSE(read(ordered, fixture("grain_list.json")));
  ASSERT_FALSE(read(reordered, fixture("grain_list_reordered.json")));
  ASSERT_EQ(reordered.profiles.size(), 1u);
  EXPECT_EQ(reordered.profiles[0].profile, ordered.profiles[0].profile);
  EXPECT_EQ(reordered.profiles[0].id, "fine_35");
  EXPECT_EQ(reordered.default_id, ordered.default_id);
}

// Renaming super_8 to fine_35 makes two items share an id. Both items stay, and find returns the
// later one (named "Super 8"), so the index maps each id to its last item.
TEST(PresetList, DuplicateIdsKeepBothItemsAndTheLaterOneIsFound) {
  GrainProfileList list;
  ASSERT_FALSE(read(list, variant("grain_list.json", "\"id\": \"super_8\"", "\"id\": \"fine_35\"")));
  ASSERT_EQ(list.profiles.size(), 3u);
  ASSERT_NE(list.find("fine_35"), nullptr);
  EXPECT_EQ(list.find("fine_35")->name, "Super 8");
  EXPECT_EQ(list.find("coarse_16")->name, "Coarse 16mm");
}

// One broken input: a label, the text, the expected start of the error message, and how many
// complete items must survive.
struct BrokenCase {
  const char* what;
  std::string text;
  std::string message_start;
  std::size_t items_kept;
};

// Every broken input fails with value 400. Items read completely before the failure stay, and the
// index holds exactly those items, each found at its own address. For example, removing
// cluster_size from the second item keeps the first item only.
TEST(PresetList, FailuresKeepOnlyCompleteItemsAndAFindableIndex) {
  const BrokenCase cases[] = {
      {"missing key in the second item", variant("grain_list.json", "\"cluster_size\": 0.9,", ""),
       "JSON Parsing failed - provided NVP (cluster_size) not found", 1},
      {"wrong type in the third item", variant("grain_list.json", "\"cluster_size\": 2.5", "\"cluster_size\": \"big\""),
       "rapidjson internal assertion failure: ", 2},
      {"flag given as a number", variant("grain_list.json", "\"is_colored\": false", "\"is_colored\": 0"),
       "rapidjson internal assertion failure: ", 0},
      {"empty object", "{}", "JSON Parsing failed - provided NVP (film) not found", 0},
      {"no list version", variant("grain_list.json", "\"cereal_class_version\": 1,", ""),
       "JSON Parsing failed - provided NVP (cereal_class_version) not found", 0},
      {"revision beyond 32 bits", variant("grain_list.json", "\"revision\": 3", "\"revision\": 3000000000"),
       "rapidjson internal assertion failure: ", 0},
      {"profiles not an array", variant("grain_list.json", "\"profiles\": [", "\"profiles\": 7, \"x\": ["),
       "rapidjson internal assertion failure: ", 0},
      {"not JSON", "this is not json", "", 0},
      {"nested far too deep", std::string(200000, '['), "", 0},
  };
  for (const BrokenCase& c : cases) {
    GrainProfileList list;
    const Error result = read(list, c.text);
    EXPECT_EQ(result.value(), 400) << c.what;
    // rfind(prefix, 0) == 0 is a starts-with test on the message.
    EXPECT_EQ(result.message().rfind(c.message_start, 0), 0u) << c.what << ": " << result.message();
    ASSERT_EQ(list.profiles.size(), c.items_kept) << c.what;
    EXPECT_EQ(list.index.size(), c.items_kept) << c.what;
    for (const auto& item : list.profiles) EXPECT_EQ(list.find(item.id), &item) << c.what;
  }
  // Fields read before the failure keep the file's values; the rest their defaults.
  GrainProfileList list;
  // After a failure in the second item, list-level fields already read (revision 3) and the first
  // item stay. On "{}" nothing is read, so name and revision keep their defaults "grain" and 1.
  read(list, variant("grain_list.json", "\"cluster_size\": 0.9,", ""));
  EXPECT_EQ(list.revision, 3);
  EXPECT_EQ(list.profiles[0].id, "fine_35");
  GrainProfileList empty;
  read(empty, "{}");
  EXPECT_EQ(empty.name, "grain");
  EXPECT_EQ(empty.revision, 1);
}

// A range with min equal to max, a non-finite bound or a NaN value drops only the "narrow" item.
// Reading still succeeds, and warm and red keep their order and their places in the index.
TEST(PresetList, UnusableRangesRejectTheItemAndKeepTheOthers) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"min equal to max", variant("halation_list.json", "\"value\": 12.0,\n                        \"min\": 0.0,\n"
                                                         "                        \"max\": 100.0",
                                   "\"value\": 12.0,\n \"min\": 50.0,\n \"max\": 50.0")},
      {"bound not finite", variant("halation_list.json", "\"value\": 12.0,\n                        \"min\": 0.0",
                                   "\"value\": 12.0,\n \"min\": -Infinity")},
      {"value not a number", variant("halation_list.json", "\"value\": 12.0", "\"value\": NaN")},
  };
  for (const auto& c : cases) {
    HalationProfileList list;
    const Error result = read(list, c.text);
    EXPECT_FALSE(result) << c.what << ": " << result.message();
    ASSERT_EQ(list.profiles.size(), 2u) << c.what;
    EXPECT_EQ(list.profiles[0].id, "warm");
    EXPECT_EQ(list.profiles[1].id, "red");
    EXPECT_EQ(list.find("narrow"), nullptr) << c.what;
    EXPECT_EQ(list.find("red"), &list.profiles[1]) << c.what;
  }
}

// Each kind's choice indexes and counts outside what the page offers: the first preset of the
// fixture goes, the others stay (the fixture's own indexes are the highest, 1, and read).
// Halation and bloom presets carry neither.
TEST(PresetList, IndexesOutsideTheirRangeRejectThePreset) {
  // Each grain case breaks the first item, fine_35, whose mode and film-type indexes are 1. The
  // read succeeds, but only coarse_16 and super_8 remain.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> kept;
  } grain[] = {
      {"generator mode 2", variant("grain_list.json", "\"type\": 1", "\"type\": 2"), {"coarse_16", "super_8"}},
      {"generator mode -7", variant("grain_list.json", "\"type\": 1", "\"type\": -7"), {"coarse_16", "super_8"}},
      {"film type 2", variant("grain_list.json", "\"resolution_type\": 1", "\"resolution_type\": 2"),
       {"coarse_16", "super_8"}},
      {"film type -1", variant("grain_list.json", "\"resolution_type\": 1", "\"resolution_type\": -1"),
       {"coarse_16", "super_8"}},
  };
  for (const auto& c : grain) {
    GrainProfileList list;
    EXPECT_FALSE(read(list, c.text)) << c.what;
    std::vector<std::string> ids;
    for (const auto& item : list.profiles) ids.push_back(item.id);
    EXPECT_EQ(ids, c.kept) << c.what;
    EXPECT_EQ(list.find("fine_35"), nullptr) << c.what;
  }
  // The counts of the timed kinds: a period or length below 1 is refused the same way.
  {
    // The read result is not checked here; only the dropping of the preset is.
    FilmBreathProfileList list;
    read(list, variant("film_breath_list.json", "\"period\": 5", "\"period\": 0"));
    EXPECT_EQ(list.find("breath"), nullptr) << "film breath period 0";
  }
  {
    GateWeaveProfileList list;
    read(list, variant("gate_weave_list.json", "\"length\": 30", "\"length\": -3"));
    EXPECT_EQ(list.find("gentle"), nullptr) << "gate weave length -3";
  }
  {
    FilmDamageProfileList list;
    read(list, variant("damage_list.json", "\"period\": 2", "\"period\": -2"));
    EXPECT_EQ(list.find("old_print"), nullptr) << "damage period -2";
  }
}

// Halation version 3 reads smoothness from the file. Power takes only its value, so lo and hi come
// from the defaults.
TEST(PresetList, HalationBloomBreathAndWeaveRecords) {
  HalationProfileList halation;
  ASSERT_FALSE(read(halation, fixture("halation_list.json")));
  EXPECT_EQ(halation.profiles[0].profile.smoothness, (RangedValue{33, 0, 100, 0, 1}));
  EXPECT_EQ(halation.profiles[0].profile.power, (RangedValue{55, 0, 100, -0.5f, 2}));  // lo/hi from the defaults

  HalationProfileList old;
  // At halation version 1, smoothness is not read and keeps its default of 0.
  ASSERT_FALSE(read(old, variant("halation_list.json", "\"cereal_class_version\": 3", "\"cereal_class_version\": 1")));
  EXPECT_EQ(old.profiles[0].profile.smoothness, (RangedValue{0, 0, 100, 0, 1}));

  BloomProfileList bloom;
  ASSERT_FALSE(read(bloom, fixture("bloom_list.json")));
  EXPECT_EQ(bloom.profiles[0].profile.bloom.thresholds, (RangedTriple{75, 0, 100}));
  EXPECT_EQ(bloom.profiles[0].profile.bloom.inverse_mask.edge_radius, 30.0f);
  BloomProfileList wrong_key;
  // Renaming bloom's upper_value key fails the read with 400, and the message names the key that
  // is missing.
  const Error bad = read(wrong_key, variant("bloom_list.json", "\"upper_value\"", "\"value\""));
  EXPECT_EQ(bad.value(), 400);
  EXPECT_NE(bad.message().find("upper_value"), std::string::npos);

  FilmBreathProfileList breath;
  ASSERT_FALSE(read(breath, fixture("film_breath_list.json")));
  EXPECT_EQ(breath.profiles[0].profile.period, 5);
  EXPECT_EQ(breath.profiles[0].profile.color.impact, (RangedValue{15, 0, 100, 0, 5}));

  GateWeaveProfileList weave;
  ASSERT_FALSE(read(weave, fixture("gate_weave_list.json")));
  EXPECT_EQ(weave.profiles[0].profile.rotate.impact, (RangedValue{7, 0, 100, 0, 0.01f}));
  EXPECT_FALSE(weave.profiles[0].profile.auto_zoom);
  GateWeaveProfileList fractional;
  // A fractional period where an integer is read fails with the rapidjson assertion message, not
  // with a range rejection.
  const Error period = read(fractional, variant("gate_weave_list.json", "\"period\": 4", "\"period\": 2.5"));
  EXPECT_EQ(period.message().rfind("rapidjson internal assertion failure: ", 0), 0u) << period.message();
  GateWeaveProfileList zero;
  // A zero period is not a read error: the preset is dropped and the read still succeeds.
  EXPECT_FALSE(read(zero, variant("gate_weave_list.json", "\"period\": 4", "\"period\": 0")));
  EXPECT_TRUE(zero.profiles.empty());  // a zero period would divide by zero in the animation
}

// The fixture lists scratches first. Fixed fields such as vary_warp follow each kind's id, not its
// position, and an unknown kind ("Mud") keeps the plain defaults.
TEST(PresetList, DamageKindsTakeTheirFixedFieldsFromTheirIdNotTheirPosition) {
  FilmDamageProfileList list;
  ASSERT_FALSE(read(list, fixture("damage_list.json")));
  EXPECT_EQ(list.group_name, "dirt");
  ASSERT_EQ(list.profiles.size(), 1u);
  const FilmDamage& damage = list.profiles[0].profile;
  EXPECT_TRUE(damage.freeze);
  EXPECT_FALSE(damage.amount_jitter);
  EXPECT_TRUE(damage.period_jitter);
  EXPECT_EQ(damage.length, 60);
  ASSERT_EQ(damage.damage_types.size(), 3u);
  const PatchState& scratches = damage.damage_types[0];
  EXPECT_EQ(scratches.id, "scratches");
  EXPECT_FALSE(scratches.vary_warp);  // from the scratches kind, not the dust kind at position 0
  EXPECT_FALSE(scratches.vary_angle);
  EXPECT_EQ(scratches.scale, (RangedValue{60, 0, 100, 0, 1}));
  EXPECT_EQ(scratches.amount.value, 9.0f);
  const PatchState& dust = damage.damage_types[1];
  EXPECT_TRUE(dust.vary_warp);
  EXPECT_EQ(dust.scale.hi, 2.0f);
  const PatchState& mud = damage.damage_types[2];  // unknown kind: plain defaults, kept in the list
  EXPECT_EQ(mud.name, "Mud");
  EXPECT_TRUE(mud.vary_angle);
  EXPECT_EQ(mud.reference_size, 3840);
}

TEST(PresetList, OldDamagePresetsAndEmptyKindLists) {
  FilmDamageProfileList old;
  // Builds a version-1 damage preset: drops period_jitter, replaces the text from amount_jitter
  // through `"freeze": true` (14 characters) with an unused key, and sets the last class version,
  // 25 characters long, to 1.
  std::string text = variant("damage_list.json", "\"period_jitter\": true,", "");
  const auto jitter = text.find("\"amount_jitter\": false,");
  const auto freeze_end = text.find("\"freeze\": true") + 14;
  text.replace(jitter, freeze_end - jitter, "\"unused\": 0");
  text.replace(text.rfind("\"cereal_class_version\": 3"), 25, "\"cereal_class_version\": 1");
  ASSERT_FALSE(read(old, text)) << text;
  const FilmDamage& damage = old.profiles[0].profile;
  // Read at version 1, amount_jitter comes out on and freeze and period_jitter off, whatever the
  // file held.
  EXPECT_TRUE(damage.amount_jitter);
  EXPECT_FALSE(damage.freeze);
  EXPECT_FALSE(damage.period_jitter);

  std::string empty_kinds = fixture("damage_list.json");
  // The offset 17 is the length of `"damage_types": [`. Erasing up to the line holding the closing
  // bracket leaves an empty array, which still reads successfully as an empty kind list.
  const auto begin = empty_kinds.find("\"damage_types\": [") + 17;
  const auto end = empty_kinds.find("\n                    ],", begin);
  empty_kinds.erase(begin, end - begin);
  FilmDamageProfileList none;
  ASSERT_FALSE(read(none, empty_kinds)) << empty_kinds;
  EXPECT_TRUE(none.profiles[0].profile.damage_types.empty());
}

}  // namespace
