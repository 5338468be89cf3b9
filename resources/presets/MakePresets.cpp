// Writes the preset lists that the bundle carries under Contents/Resources/profiles/, with the
// State model's own JSON writers, so record versions, keys and number formats are exactly
// those the plug-in reads back.
//
//   tessaran_make_presets OUTPUT_FOLDER
//
// The looks are our own: typical film stocks from fine to coarse for the grain, and a few
// strengths each for the other sections that offer presets.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/states/State.h"
#include "framework/states/json/Serializers.h"

namespace {

using namespace tessaran::states;
namespace fs = std::filesystem;

// One entry of a preset list: the shown display name, the id that the list's default_id and the
// plug-in refer to, and the section's profile values. list_document writes the three fields of
// each item in the order name, id, profile.
template <class T>
struct Preset {
  std::string name;
  std::string id;
  T profile;
};

// One list document: {"<group>": {list object}}. The list and item types carry their class
// version as cereal would for a versioned type: in the list object and in the first item.
template <class T>
std::string list_document(const char* name, const char* group, std::uint32_t version, const std::string& default_id,
                          const std::vector<Preset<T>>& items) {
  // The archive writes into os. The inner scope ends the archive before os.str() is read, because
  // cereal's JSON archive closes its open objects when it is destroyed; reading os inside the
  // scope would give unfinished JSON.
  std::ostringstream os;
  {
    cereal::JSONOutputArchive ar(os);
    // Naming the next node and then starting it makes the group the key of the one top-level
    // member, so the output has the shape {"film": {...}}.
    ar.setNextName(group);
    ar.startNode();
    ar(cereal::make_nvp("cereal_class_version", version));
    ar(cereal::make_nvp("name", std::string(name)));
    ar(cereal::make_nvp("group_name", std::string(group)));
    // Every list is written at revision 1.
    ar(cereal::make_nvp("revision", std::int32_t{1}));
    ar(cereal::make_nvp("default_id", default_id));
    ar.setNextName("profiles");
    ar.startNode();
    // makeArray turns the "profiles" node into a JSON array, so each item node below becomes an
    // unnamed element rather than a named member.
    ar.makeArray();
    bool first = true;
    for (const auto& item : items) {
      ar.startNode();
      // The `first` flag puts the version only into items[0]. With an empty items vector no item
      // carries it, and "profiles" is an empty array.
      if (first) ar(cereal::make_nvp("cereal_class_version", version));
      first = false;
      ar(cereal::make_nvp("name", item.name));
      ar(cereal::make_nvp("id", item.id));
      // The profile goes through the State model's own serializer for T, so its keys and number
      // formats are those of Serializers.h.
      ar(cereal::make_nvp("profile", item.profile));
      ar.finishNode();
    }
    // The first finishNode closes the profiles array; the second closes the group object opened
    // before the version.
    ar.finishNode();
    ar.finishNode();
  }
  return os.str();
}

// Returns false instead of throwing when the stream fails, so main can go on to the remaining
// lists and report the failure through its exit code.
bool write_file(const fs::path& path, const std::string& text) {
  // create_directories throws std::filesystem::error if the folders cannot be made; main's catch
  // turns that into exit code 1.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the check makes write errors still held in the buffer show up in the stream
  // state tested next.
  out.flush();
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------ grain

struct GrainLook {
  const char* id;
  const char* name;
  float scale, amount, resolution, shadows, midtones, highlights, chroma;
  // The fields from here on have defaults, so a look that lists only the seven numbers gets the
  // 5200 x 3100 canvas, negative film, analogue grain, colour and cluster 1.6. For example,
  // neg35_iso50 takes all of these defaults, while bw35_iso3200_push sets every field through to a
  // cluster of 2.0.
  float canvas_width = 5200.0f, canvas_height = 3100.0f;
  std::int32_t film_type = kGrainNegative;
  std::int32_t generator = kAnalogueGrain;
  bool monochrome = false;
  float cluster = 1.6f;
};

// From fine to coarse. Film Resolution runs the other way: a fine stock resolves more.
// Smaller gauges synthesise on a smaller canvas, so the same grain covers more of the frame.
const GrainLook kGrainLooks[] = {
    {"neg35_iso50", "35mm Negative ISO 50 (fine)", 1.0f, 12.0f, 90.0f, 40.0f, 60.0f, 35.0f, 40.0f},
    {"neg35_iso100", "35mm Negative ISO 100", 1.0f, 15.0f, 85.0f, 45.0f, 65.0f, 40.0f, 45.0f},
    {"neg35_iso200", "35mm Negative ISO 200", 1.1f, 18.0f, 80.0f, 48.0f, 72.0f, 45.0f, 48.0f},
    {"neg35_iso250", "35mm Negative ISO 250", 1.0f, 20.0f, 75.0f, 50.0f, 75.0f, 50.0f, 50.0f},
    {"neg35_iso500", "35mm Negative ISO 500", 1.3f, 26.0f, 65.0f, 60.0f, 80.0f, 50.0f, 55.0f},
    {"neg35_iso800_push", "35mm Negative ISO 800 (pushed)", 1.6f, 34.0f, 55.0f, 70.0f, 85.0f, 50.0f, 60.0f},
    {"neg35_iso1600_push", "35mm Negative ISO 1600 (pushed)", 2.2f, 45.0f, 40.0f, 80.0f, 90.0f, 55.0f, 65.0f},
    {"rev35_iso100", "35mm Reversal ISO 100", 1.0f, 14.0f, 88.0f, 55.0f, 60.0f, 30.0f, 35.0f, 5200.0f, 3100.0f,
     kGrainPositive},
    {"neg16_iso250", "16mm Negative ISO 250", 1.2f, 28.0f, 60.0f, 55.0f, 80.0f, 50.0f, 55.0f, 2600.0f, 1550.0f},
    {"neg16_iso500", "16mm Negative ISO 500", 1.5f, 36.0f, 50.0f, 65.0f, 85.0f, 55.0f, 60.0f, 2600.0f, 1550.0f},
    {"neg8_iso200", "Super 8 Negative ISO 200", 1.8f, 45.0f, 40.0f, 70.0f, 85.0f, 60.0f, 60.0f, 1400.0f, 830.0f},
    {"bw35_iso400", "35mm Black and White ISO 400", 1.4f, 30.0f, 65.0f, 55.0f, 80.0f, 60.0f, 0.0f, 5200.0f, 3100.0f,
     kGrainNegative, kAnalogueGrain, true},
    {"bw35_iso3200_push", "35mm Black and White ISO 3200 (pushed)", 2.6f, 55.0f, 35.0f, 85.0f, 95.0f, 70.0f, 0.0f,
     5200.0f, 3100.0f, kGrainNegative, kAnalogueGrain, true, 2.0f},
    {"digital_noise", "Digital Sensor Noise", 1.0f, 15.0f, 80.0f, 70.0f, 50.0f, 25.0f, 30.0f, 5200.0f, 3100.0f,
     kGrainNegative, kNoiseGrain},
};
// This id must be present in every grain list that main writes. neg35_iso250 is an analogue colour
// look whose id starts with "neg35", so it passes all three filters.
constexpr const char* kGrainDefault = "neg35_iso250";

Preset<Grain> grain_preset(const GrainLook& look) {
  Grain g;
  g.scale.value = look.scale;
  g.amount.value = look.amount;
  g.resolution_factor.value = look.resolution;
  g.shadows.value = look.shadows;
  g.midtones.value = look.midtones;
  g.highlights.value = look.highlights;
  // The engine reads is_colored false as "green and blue grain fully independent of red": full
  // colour whatever the Chroma value. Monochrome grain is the other end of the Chroma blend:
  // is_colored with Chroma 0 gives every channel the red channel's grain.
  g.is_colored = true;
  // Monochrome forces Chroma to 0 whatever chroma holds. The two black-and-white looks also store
  // 0 there.
  g.color.value = look.monochrome ? 0.0f : look.chroma;
  g.canvas_size = {look.canvas_width, look.canvas_height};
  g.resolution_type = look.film_type;
  g.type = look.generator;
  g.cluster_size = look.cluster;
  // GrainLook keeps the id before the name, but Preset's order is name, then id, so the two are
  // swapped here.
  return {look.name, look.id, g};
}

// keep is a plain function pointer; main's captureless lambdas convert to it. The presets keep the
// table's order, from fine to coarse.
std::vector<Preset<Grain>> grain_presets(bool (*keep)(const GrainLook&)) {
  std::vector<Preset<Grain>> out;
  for (const auto& look : kGrainLooks) {
    if (keep(look)) out.push_back(grain_preset(look));
  }
  return out;
}

// ------------------------------------------------------------------------------ other sections

std::vector<Preset<Halation>> halation_presets() {
  std::vector<Preset<Halation>> out;
  // The ids here are what main passes as default_id ("classic"). Fields not set below keep
  // Halation's default values.
  const struct { const char* id; const char* name; float diffusion, power, opacity; } looks[] = {
      {"subtle", "Subtle", 10.0f, 30.0f, 50.0f},
      {"classic", "Classic Negative", 15.0f, 40.0f, 80.0f},
      {"strong", "Strong (no anti-halation layer)", 30.0f, 65.0f, 100.0f},
  };
  for (const auto& l : looks) {
    Halation h;
    h.enabled = true;
    h.local_diffusion.value = l.diffusion;
    h.power.value = l.power;
    h.opacity.value = l.opacity;
    // The look struct holds the id first, so the name and id are swapped into Preset's name, id
    // order.
    out.push_back({l.name, l.id, h});
  }
  return out;
}

std::vector<Preset<Bloom>> bloom_presets() {
  std::vector<Preset<Bloom>> out;
  const struct { const char* id; const char* name; float threshold, diffusion, impact; } looks[] = {
      {"soft", "Soft Highlights", 85.0f, 60.0f, 40.0f},
      {"classic", "Classic Lens Bloom", 80.0f, 70.0f, 60.0f},
      {"dreamy", "Dreamy", 65.0f, 85.0f, 85.0f},
  };
  for (const auto& l : looks) {
    Bloom b;
    b.enabled = true;
    // Threshold and diffusion belong to the nested bloom block; impact is set on the section
    // itself.
    b.bloom.thresholds.value = l.threshold;
    b.bloom.diffusion_amount.value = l.diffusion;
    b.impact.value = l.impact;
    out.push_back({l.name, l.id, b});
  }
  return out;
}

std::vector<Preset<FilmBreath>> film_breath_presets() {
  std::vector<Preset<FilmBreath>> out;
  const struct { const char* id; const char* name; float exposure, contrast, color; std::int32_t period; } looks[] = {
      {"gentle", "Gentle", 5.0f, 5.0f, 5.0f, 4},
      {"print", "Release Print", 10.0f, 10.0f, 10.0f, 3},
      {"unstable", "Unstable Processing", 25.0f, 20.0f, 25.0f, 2},
  };
  for (const auto& l : looks) {
    FilmBreath f;
    f.enabled = true;
    f.exposure.impact.value = l.exposure;
    f.contrast.impact.value = l.contrast;
    f.color.impact.value = l.color;
    // period is an integer count, unlike the float impacts above.
    f.period = l.period;
    out.push_back({l.name, l.id, f});
  }
  return out;
}

std::vector<Preset<GateWeave>> gate_weave_presets() {
  std::vector<Preset<GateWeave>> out;
  const struct { const char* id; const char* name; float offset, rotate; std::int32_t period; } looks[] = {
      {"steady", "Steady Camera", 4.0f, 2.0f, 4},
      {"projector", "Projector", 10.0f, 5.0f, 3},
      {"worn", "Worn Print", 25.0f, 12.0f, 2},
  };
  for (const auto& l : looks) {
    GateWeave g;
    g.enabled = true;
    // Both translate curves get the same offset, so horizontal and vertical weave have equal
    // strength in each look.
    g.translate_curve_x.impact.value = l.offset;
    g.translate_curve_y.impact.value = l.offset;
    g.rotate.impact.value = l.rotate;
    g.period = l.period;
    out.push_back({l.name, l.id, g});
  }
  return out;
}

std::vector<Preset<FilmDamage>> damage_presets() {
  std::vector<Preset<FilmDamage>> out;
  const struct { const char* id; const char* name; float amount, opacity; } looks[] = {
      {"clean", "Clean Print", -30.0f, 60.0f},
      {"used", "Used Print", 0.0f, 90.0f},
      {"archive", "Archive Reel", 30.0f, 100.0f},
  };
  for (const auto& l : looks) {
    // The Preset is built first and its profile is then edited in place, which gives the same
    // result as the other sections. total_amount is signed here: -30 for the clean print, 0 for
    // the used print and +30 for the archive reel.
    Preset<FilmDamage> p{l.name, l.id, FilmDamage()};
    p.profile.enabled = true;
    p.profile.total_amount.value = l.amount;
    p.profile.opacity.value = l.opacity;
    out.push_back(p);
  }
  return out;
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 if any list failed or an exception escaped, 0 when
// all eight files were written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  try {
    bool ok = true;
    const auto all = [](const GrainLook&) { return true; };
    // Keeps the analogue colour looks: the two black-and-white looks and the digital noise look
    // are dropped, leaving 11 of the 14.
    const auto motion = [](const GrainLook& l) { return l.generator == kAnalogueGrain && !l.monochrome; };
    // Keeps the 35mm negative, black-and-white and reversal looks (10 of the 14), dropping 16mm,
    // Super 8 and digital noise. starts_with needs C++20.
    const auto photo = [](const GrainLook& l) { return std::string(l.id).starts_with("neg35") ||
                                                      std::string(l.id).starts_with("bw") ||
                                                      std::string(l.id).starts_with("rev"); };
    // Using &= lets every file be attempted even after one fails. All three grain lists share the
    // group "film" and the same default.
    ok &= write_file(root / "grain/index_film.json",
                     list_document("grain", "film", 1, kGrainDefault, grain_presets(all)));
    ok &= write_file(root / "grain/index_cinematic_film.json",
                     list_document("grain", "film", 1, kGrainDefault, grain_presets(motion)));
    ok &= write_file(root / "grain/index_photo_film.json",
                     list_document("grain", "film", 1, kGrainDefault, grain_presets(photo)));
    ok &= write_file(root / "halation/index_film.json", list_document("halation", "film", 1, "classic", halation_presets()));
    ok &= write_file(root / "bloom/index_film.json", list_document("bloom", "film", 1, "classic", bloom_presets()));
    ok &= write_file(root / "film_breath/index_film.json",
                     list_document("film_breath", "film", 1, "print", film_breath_presets()));
    ok &= write_file(root / "gate_weave/index_film.json",
                     list_document("gate_weave", "film", 1, "projector", gate_weave_presets()));
    // The damage list differs from the others: it uses group "dirt" and class version 3 instead of
    // 1.
    ok &= write_file(root / "damage/index_dirt.json", list_document("damage", "dirt", 3, "used", damage_presets()));
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preset lists: %s\n", e.what());
    return 1;
  }
}
