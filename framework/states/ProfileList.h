#pragma once
// Preset lists: the ready-made looks of one section (grain, halation, bloom, film breath, gate
// weave, film damage), shipped as JSON files of the bundle and read once per process. Each
// item is one complete section record with a display name and an id.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Fnv1a.h"
#include "framework/states/EffectRecords.h"
#include "framework/states/FilmDamage.h"

namespace tessaran::states {

inline constexpr char GrainProfileName[] = "grain";
inline constexpr char GrainProfileGroup[] = "film";
inline constexpr char HalationProfileName[] = "halation";
inline constexpr char HalationProfileGroup[] = "film";
inline constexpr char BloomProfileName[] = "bloom";
inline constexpr char BloomProfileGroup[] = "film";
inline constexpr char FilmBreathProfileName[] = "film_breath";
inline constexpr char FilmBreathProfileGroup[] = "film";
inline constexpr char GateWeaveProfileName[] = "gate_weave";
inline constexpr char GateWeaveProfileGroup[] = "film";
inline constexpr char FilmDamageProfileName[] = "damage";
inline constexpr char FilmDamageProfileGroup[] = "dirt";

namespace detail {

template <typename T>
struct ProfileItem {
  using record_type = T;

  std::string name;
  std::string id;
  T profile;
};

template <typename Item, const char* Name, const char* Group>
struct ProfileList {
  using item_type = Item;

  std::int32_t revision = 1;
  std::string name = Name;
  std::string group_name = Group;  // also the root member of the list file
  std::string default_id;          // empty: the selector starts on the first preset
  std::vector<Item> profiles;
  std::map<std::uint64_t, std::size_t> index;  // FNV-1a of an id -> position in `profiles`

  // The item with this id (with duplicate ids the later one), or null.
  const Item* find(const std::string& id) const {
    const auto found = index.find(fnv1a_64(id));
    return found == index.end() || found->second >= profiles.size() ? nullptr : &profiles[found->second];
  }

  // Every item's position under the hash of its id, later duplicates winning.
  void rebuild_index() {
    index.clear();
    for (std::size_t i = 0; i < profiles.size(); ++i) index[fnv1a_64(profiles[i].id)] = i;
  }
};

}  // namespace detail

using GrainProfileList = detail::ProfileList<detail::ProfileItem<Grain>, GrainProfileName, GrainProfileGroup>;
using HalationProfileList =
    detail::ProfileList<detail::ProfileItem<Halation>, HalationProfileName, HalationProfileGroup>;
using BloomProfileList = detail::ProfileList<detail::ProfileItem<Bloom>, BloomProfileName, BloomProfileGroup>;
using FilmBreathProfileList =
    detail::ProfileList<detail::ProfileItem<FilmBreath>, FilmBreathProfileName, FilmBreathProfileGroup>;
using GateWeaveProfileList =
    detail::ProfileList<detail::ProfileItem<GateWeave>, GateWeaveProfileName, GateWeaveProfileGroup>;
using FilmDamageProfileList =
    detail::ProfileList<detail::ProfileItem<FilmDamage>, FilmDamageProfileName, FilmDamageProfileGroup>;

// Reads one list file (its root member is the list's default group name) into a
// default-constructed list. On failure the list keeps the fields read so far and only the
// items that were read completely, its index is rebuilt, the failure is logged with
// `source_path`, and the result is code 400 with the archive's text. An item whose file ranges
// are unusable (min equal to max, a value or bound that is not finite, a period or length
// below 1, a choice index outside its options) is left out and logged; the others stay.
Error read_profile_list(GrainProfileList& list, std::istream& in, const std::string& source_path);
Error read_profile_list(HalationProfileList& list, std::istream& in, const std::string& source_path);
Error read_profile_list(BloomProfileList& list, std::istream& in, const std::string& source_path);
Error read_profile_list(FilmBreathProfileList& list, std::istream& in, const std::string& source_path);
Error read_profile_list(GateWeaveProfileList& list, std::istream& in, const std::string& source_path);
Error read_profile_list(FilmDamageProfileList& list, std::istream& in, const std::string& source_path);

}  // namespace tessaran::states
