// Reading the preset lists of the bundle.
#include <cmath>
#include <istream>
#include <string>

#include "common/Log.h"
#include "framework/states/ProfileList.h"
#include "framework/states/json/JsonFields.h"

// Every list and item is at version 1 except the film-damage pair at 3. The loaders below ignore
// their version argument, so these numbers do not change which keys are read.
CEREAL_CLASS_VERSION(tessaran::states::GrainProfileList, 1)
CEREAL_CLASS_VERSION(tessaran::states::HalationProfileList, 1)
CEREAL_CLASS_VERSION(tessaran::states::BloomProfileList, 1)
CEREAL_CLASS_VERSION(tessaran::states::FilmBreathProfileList, 1)
CEREAL_CLASS_VERSION(tessaran::states::GateWeaveProfileList, 1)
CEREAL_CLASS_VERSION(tessaran::states::FilmDamageProfileList, 3)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::Grain>, 1)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::Halation>, 1)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::Bloom>, 1)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::FilmBreath>, 1)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::GateWeave>, 1)
CEREAL_CLASS_VERSION(tessaran::states::detail::ProfileItem<tessaran::states::FilmDamage>, 3)

namespace tessaran::states {

namespace {

// A preset whose ranges cannot be mapped would hand NaN or infinities to the kernels.
struct RangeCheck {
  // Holds the first problem found, and empty means every checked value passed. Each method returns
  // early once this is set, so only the first failing key reaches the log.
  std::string problem;

  // A min equal to max gives a zero-wide range: min 0 and max 0 yields "scale has an empty range".
  // A min above max passes this test.
  void operator()(const char* key, const RangedValue& v) {
    if (!problem.empty()) return;
    if (!std::isfinite(v.value) || !std::isfinite(v.min) || !std::isfinite(v.max))
      problem = std::string(key) + " is not a finite number";
    else if (v.min == v.max)
      problem = std::string(key) + " has an empty range";
  }
  // For a RangedTriple only finiteness is checked, so an equal min and max is accepted.
  void operator()(const char* key, const RangedTriple& t) {
    if (problem.empty() && (!std::isfinite(t.value) || !std::isfinite(t.min) || !std::isfinite(t.max)))
      problem = std::string(key) + " is not a finite number";
  }
  void scalar(const char* key, float v) {
    if (problem.empty() && !std::isfinite(v)) problem = std::string(key) + " is not a finite number";
  }
  void positive(const char* key, float v) {
    // The negated test also rejects NaN, because NaN > 0 is false. For example, 0.0 fails while
    // 0.001 passes.
    if (problem.empty() && !(std::isfinite(v) && v > 0.0f)) problem = std::string(key) + " must be above 0";
  }
  void count(const char* key, std::int32_t v) {
    // A period or length of 0 or below fails, for example "period must be at least 1".
    if (problem.empty() && v < 1) problem = std::string(key) + " must be at least 1";
  }
  // A choice of the page: an index outside its options would show one option and run none.
  void choice(const char* key, std::int32_t v, std::int32_t options) {
    // With 3 options, a value of 3 gives "type is 3, not one of 0..2".
    if (problem.empty() && (v < 0 || v >= options)) {
      problem = std::string(key) + " is " + std::to_string(v) + ", not one of 0.." + std::to_string(options - 1);
    }
  }
};

void check(RangeCheck& c, const Grain& g) {
  c("scale", g.scale);
  c("amount", g.amount);
  c("shadows", g.shadows);
  c("midtones", g.midtones);
  c("highlights", g.highlights);
  c("color", g.color);
  c("resolution_factor", g.resolution_factor);
  c.positive("canvas_size.width", g.canvas_size.width);
  c.positive("canvas_size.height", g.canvas_size.height);
  c.scalar("cluster_size", g.cluster_size);
  c.scalar("rotation", g.rotation);
  // The option count is taken as the last enumerator plus one, so the check relies on the
  // enumerators running from 0 without gaps.
  c.choice("resolution_type", g.resolution_type, kGrainPositive + 1);
  c.choice("type", g.type, kNoiseGrain + 1);
}

void check(RangeCheck& c, const Halation& h) {
  c.positive("basic_size", h.basic_size);
  c.scalar("mask_view.level", h.mask_view.level);
  c("exposure.threshold", h.exposure.threshold);
  c("exposure.low", h.exposure.low);
  c("exposure.high", h.exposure.high);
  c("local_diffusion", h.local_diffusion);
  c("hue", h.hue);
  c("power", h.power);
  c("smoothness", h.smoothness);
  c("blue_compensation", h.blue_compensation);
  c("global_diffusion", h.global_diffusion);
  c("opacity", h.opacity);
}

void check(RangeCheck& c, const Bloom& b) {
  c.positive("basic_size", b.basic_size);
  c.scalar("mask_view.level", b.mask_view.level);
  c("lights_mask_level", b.lights_mask_level);
  c.scalar("edges_mask.edge_radius", b.edges_mask.edge_radius);
  c.scalar("edges_mask.edge_width", b.edges_mask.edge_width);
  c.scalar("edges_mask.edge_strength", b.edges_mask.edge_strength);
  c("edges_mask.details_radius", b.edges_mask.details_radius);
  c("bloom.thresholds", b.bloom.thresholds);
  c("bloom.diffusion_amount", b.bloom.diffusion_amount);
  c("bloom.brightness_amplify", b.bloom.brightness_amplify);
  c.scalar("bloom.inverse_mask.edge_radius", b.bloom.inverse_mask.edge_radius);
  c("falloff", b.falloff);
  c("saturation", b.saturation);
  c("impact", b.impact);
}

void check(RangeCheck& c, const FilmBreath& f) {
  c.count("period", f.period);
  c.count("length", f.length);
  c("exposure.impact", f.exposure.impact);
  c("contrast.impact", f.contrast.impact);
  c("color.impact", f.color.impact);
  c("impact", f.impact);
}

void check(RangeCheck& c, const GateWeave& g) {
  c.count("period", g.period);
  c.count("length", g.length);
  c.scalar("scale", g.scale);
  c.scalar("translate_x", g.translate_x);
  c.scalar("translate_y", g.translate_y);
  c.scalar("angle", g.angle);
  c("translate_curve_x.impact", g.translate_curve_x.impact);
  c("translate_curve_y.impact", g.translate_curve_y.impact);
  c("rotate.impact", g.rotate.impact);
  c("impact", g.impact);
}

void check(RangeCheck& c, const FilmDamage& d) {
  c.count("period", d.period);
  c.count("length", d.length);
  c("opacity", d.opacity);
  c("chromaticity", d.chromaticity);
  c("total_amount", d.total_amount);
  // Every damage_types entry is checked under the same key names, so a message does not say which
  // entry failed.
  for (const PatchState& k : d.damage_types) {
    c("damage_types.amount", k.amount);
    c("damage_types.negative_balance", k.negative_balance);
    c("damage_types.size_balance", k.size_balance);
    c("damage_types.opacity", k.opacity);
    c("damage_types.scale", k.scale);
    c("damage_types.chromaticity", k.chromaticity);
  }
}

// The file being read on this thread, for the log lines of rejected items.
thread_local const std::string* reading_path = nullptr;

}  // namespace

namespace detail {

template <typename T>
void load(JsonIn& ar, ProfileItem<T>& item, std::uint32_t) {
  // The profile member goes through its own versioned loader, which decides which keys its version
  // has.
  ar(NVP("name", item.name), NVP("id", item.id), NVP("profile", item.profile));
}

// An item joins the list only once it was read completely and its ranges are usable, so a
// read that fails half way leaves whole items only.
template <typename Item, const char* Name, const char* Group>
void load(JsonIn& ar, ProfileList<Item, Name, Group>& list, std::uint32_t) {
  // Header fields are assigned as they are read, so after a later throw the list keeps the new
  // name, revision and default_id alongside the items accepted so far.
  ar(NVP("name", list.name), NVP("group_name", list.group_name), NVP("revision", list.revision),
     NVP("default_id", list.default_id));
  // Clearing first keeps items from an earlier load out; after a failure the list holds only items
  // from this document.
  list.profiles.clear();
  list.index.clear();
  // The profiles array is walked by hand, with its length from loadSize, so each item can be
  // checked and dropped on its own.
  ar.setNextName("profiles");
  ar.startNode();
  cereal::size_type count = 0;
  ar.loadSize(count);
  for (cereal::size_type i = 0; i < count; ++i) {
    // The item is built in a local and moved into profiles only after it passes the check. An item
    // that throws part way through is dropped, and the exception reaches read_list.
    Item item;
    ar(item);
    RangeCheck range;
    check(range, item.profile);
    // A rejected preset is logged and skipped while the rest of the array still loads, so five
    // presets with one bad one leave four.
    if (!range.problem.empty()) {
      log_error(true, " **** Preset \"%s\" of %s skipped: %s", item.id.c_str(),
                reading_path ? reading_path->c_str() : list.name.c_str(), range.problem.c_str());
      continue;
    }
    list.profiles.push_back(std::move(item));
  }
  ar.finishNode();
  // The index is built from the accepted items only, so the id of a skipped preset cannot be
  // looked up.
  list.rebuild_index();
}

}  // namespace detail

namespace {

template <typename List>
Error read_list(List& list, std::istream& in, const std::string& source_path) {
  // The root key is the group_name of a default-constructed list, not the one held by the list
  // being filled.
  const std::string root = List().group_name;
  // reading_path points at the caller's string only while reading and is reset on both the return
  // and the catch path.
  reading_path = &source_path;
  try {
    // Constructing the archive parses the stream, so malformed JSON throws here and is handled
    // like any other read failure.
    cereal::JSONInputArchive archive(in);
    archive(cereal::make_nvp(root.c_str(), list));
    reading_path = nullptr;
    return Error();
  } catch (const std::exception& e) {
    reading_path = nullptr;
    // After a throw the index is rebuilt to match the items kept. A list that fails at its third
    // item keeps the first two if they passed the check, and the result is kFailed.
    list.rebuild_index();
    log_error(true, " **** Preset list %s could not be read completely (%zu presets kept): %s", source_path.c_str(),
              list.profiles.size(), e.what());
    return Error(error_code::kFailed, e.what());
  }
}

}  // namespace

// Each overload instantiates read_list for one list type.
Error read_profile_list(GrainProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}
Error read_profile_list(HalationProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}
Error read_profile_list(BloomProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}
Error read_profile_list(FilmBreathProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}
Error read_profile_list(GateWeaveProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}
Error read_profile_list(FilmDamageProfileList& list, std::istream& in, const std::string& path) {
  return read_list(list, in, path);
}

}  // namespace tessaran::states
