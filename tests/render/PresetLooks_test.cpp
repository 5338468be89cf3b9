// Every authored preset against what its name promises. The grain looks are rendered through
// the bundle and measured; the sections whose presets this edition does not offer are checked
// on the lists the bundle carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/states/ProfileList.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;
namespace st = tessaran::states;

// Every grain preset of this file is chosen here, and only here, so the way a preset is
// selected can change in one place.
void choose_preset(ofxhost::Instance& instance, const std::string& id) {
  EXPECT_EQ(choose(instance, "grainProfileSelector", id), kOfxStatOK) << id;
}

const std::string kProfiles = "/Contents/Resources/profiles/";

template <class List>
List read_list(const std::string& file) {
  List list;
  const std::string path = bundle_path() + kProfiles + file;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  const auto error = st::read_profile_list(list, in, path);
  EXPECT_FALSE(error) << path << ": " << error.message();
  return list;
}

const st::GrainProfileList& grain_list() {
  static const st::GrainProfileList list = read_list<st::GrainProfileList>("grain/index_film.json");
  return list;
}

// ------------------------------------------------------------------------------ grain looks

// What each grain preset's name promises. family groups the stocks whose strength and size must
// follow their ISO; a pushed look names the stock it was pushed from.
struct GrainRow {
  const char* id;
  const char* family;  // empty: a look of its own
  int iso;             // 0: no ISO in the name
  bool monochrome;
  std::int32_t film_type;
  std::int32_t generator;
  const char* pushed_from = "";
};

const GrainRow kGrainRows[] = {
    {"neg35_iso50", "neg35", 50, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg35_iso100", "neg35", 100, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg35_iso200", "neg35", 200, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg35_iso250", "neg35", 250, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg35_iso500", "neg35", 500, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg35_iso800_push", "neg35", 800, false, st::kGrainNegative, st::kAnalogueGrain, "neg35_iso500"},
    {"neg35_iso1600_push", "neg35", 1600, false, st::kGrainNegative, st::kAnalogueGrain, "neg35_iso500"},
    {"rev35_iso100", "", 100, false, st::kGrainPositive, st::kAnalogueGrain},
    {"neg16_iso250", "neg16", 250, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg16_iso500", "neg16", 500, false, st::kGrainNegative, st::kAnalogueGrain},
    {"neg8_iso200", "", 200, false, st::kGrainNegative, st::kAnalogueGrain},
    {"bw35_iso400", "bw35", 400, true, st::kGrainNegative, st::kAnalogueGrain},
    {"bw35_iso3200_push", "bw35", 3200, true, st::kGrainNegative, st::kAnalogueGrain, "bw35_iso400"},
    {"digital_noise", "", 0, false, st::kGrainNegative, st::kNoiseGrain},
};

const GrainRow* grain_row(const std::string& id) {
  for (const auto& row : kGrainRows) {
    if (id == row.id) return &row;
  }
  return nullptr;
}

// The members of a family from lowest to highest ISO.
std::vector<const GrainRow*> family(const std::string& name) {
  std::vector<const GrainRow*> out;
  for (const auto& row : kGrainRows) {
    if (name == row.family) out.push_back(&row);
  }
  std::ranges::sort(out, {}, &GrainRow::iso);
  return out;
}

std::vector<std::string> families() {
  std::vector<std::string> out;
  for (const auto& row : kGrainRows) {
    if (*row.family && std::ranges::find(out, row.family) == out.end()) out.emplace_back(row.family);
  }
  return out;
}

// One frame per preset: mid-grey above, a grey ramp (black to white across) in the bottom
// quarter, so one render shows the grain on a flat tone and over the whole tonal range.
constexpr int kCardWidth = 256, kCardHeight = 192;
constexpr int kRampFrom = 144;
// The flat rows measured stay 16 rows clear of the ramp, far beyond the softening blur of these
// looks at this size (a pixel or two: every canvas is several times the card).
constexpr int kFlatRows = 128;
constexpr float kMidGrey = 0.5f;

FloatImage test_card() {
  FloatImage image = flat_frame(kCardWidth, kCardHeight, kMidGrey);
  for (int y = kRampFrom; y < kCardHeight; ++y) {
    for (int x = 0; x < kCardWidth; ++x) {
      float* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = float(x) / float(kCardWidth - 1);
    }
  }
  return image;
}

// Luma weights of the kernels.
double luma(double r, double g, double b) { return 0.2125 * r + 0.7154 * g + 0.0721 * b; }

// One rendered card. Spreads are standard deviations of output minus input over the flat rows,
// in 8-bit code values.
struct GrainLook {
  double strength = 0;  // of the luma
  double chroma = 0;    // of red minus green
  float largest_split = 0;  // largest difference between two channels of one output pixel, whole card
};

GrainLook measure(const FloatImage& out, const FloatImage& in) {
  double sl = 0, sl2 = 0, sc = 0, sc2 = 0;
  std::size_t n = 0;
  GrainLook look;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const float* o = out.pixel(x, y);
      look.largest_split = std::max({look.largest_split, std::fabs(o[0] - o[1]), std::fabs(o[1] - o[2])});
      if (y >= kFlatRows) continue;
      const float* s = in.pixel(x, y);
      const double dr = double(o[0]) - s[0], dg = double(o[1]) - s[1], db = double(o[2]) - s[2];
      const double l = luma(dr, dg, db), c = dr - dg;
      sl += l, sl2 += l * l, sc += c, sc2 += c * c;
      ++n;
    }
  }
  const auto spread = [n](double s, double s2) {
    const double m = s / double(n);
    return 255.0 * std::sqrt(std::max(0.0, s2 / double(n) - m * m));
  };
  look.strength = spread(sl, sl2);
  look.chroma = spread(sc, sc2);
  return look;
}

// The card of each preset is rendered once per run and shared by the tests that read it.
const GrainLook& look_of(const std::string& id) {
  static std::map<std::string, GrainLook> looks;
  if (const auto found = looks.find(id); found != looks.end()) return found->second;
  const FloatImage card = test_card();
  auto instance = make_instance(plugin());
  choose_preset(*instance, id);
  const Rendered out = render(*instance, card, false);
  EXPECT_EQ(out.status, kOfxStatOK) << id;
  EXPECT_TRUE(all_finite(out.image)) << id;
  return looks[id] = measure(out.image, card);
}

TEST(GrainPresetLooks, EveryPresetHasARowAndItsNameAgrees) {
  const auto& list = grain_list();
  ASSERT_EQ(list.profiles.size(), std::size(kGrainRows));
  for (const auto& item : list.profiles) {
    const GrainRow* row = grain_row(item.id);
    ASSERT_NE(row, nullptr) << item.id << " has no expectation here";
    const std::string& name = item.name;
    if (row->iso) {
      EXPECT_NE(name.find("ISO " + std::to_string(row->iso)), std::string::npos) << name;
    }
    EXPECT_EQ(name.find("pushed") != std::string::npos, *row->pushed_from != '\0') << name;
    EXPECT_EQ(name.find("Black and White") != std::string::npos, row->monochrome) << name;
    EXPECT_EQ(name.find("Reversal") != std::string::npos, row->film_type == st::kGrainPositive) << name;
    EXPECT_EQ(name.find("Digital") != std::string::npos, row->generator == st::kNoiseGrain) << name;
    // The plug-in takes the whole record from the list, so these are what the render uses:
    // reversal stock is positive film, the digital look runs the noise generator.
    EXPECT_EQ(item.profile.resolution_type, row->film_type) << item.id;
    EXPECT_EQ(item.profile.type, row->generator) << item.id;
    EXPECT_TRUE(item.profile.enabled) << item.id;
  }
  // The narrower lists carry the same looks, not copies that could drift.
  for (const char* file : {"grain/index_cinematic_film.json", "grain/index_photo_film.json"}) {
    const auto subset = read_list<st::GrainProfileList>(file);
    EXPECT_FALSE(subset.profiles.empty()) << file;
    for (const auto& item : subset.profiles) {
      const auto* same = list.find(item.id);
      ASSERT_NE(same, nullptr) << file << ": " << item.id;
      EXPECT_EQ(item.profile, same->profile) << file << ": " << item.id;
      EXPECT_EQ(item.name, same->name) << file << ": " << item.id;
    }
  }
}

// Black-and-white film has one layer of silver: the grain may only move brightness. Identical
// channels stay identical through identical arithmetic, so the bound is the largest step two
// channels could pick up from half-float storage near white (2^-10); coloured grain splits the
// channels by several 8-bit codes (about 0.02 and more).
TEST(GrainPresetLooks, BlackAndWhiteGrainIsMonochrome) {
  constexpr float kHalfStep = 1.0f / 1024.0f;
  for (const auto& row : kGrainRows) {
    if (!row.monochrome) continue;
    const GrainLook& look = look_of(row.id);
    EXPECT_GT(look.strength, 1.0) << row.id << ": the look must still have grain";
    EXPECT_LE(look.largest_split, kHalfStep) << row.id;
    EXPECT_LE(look.chroma, 0.01 * look.strength) << row.id;
  }
}

// Colour stock has three dye layers with grain of their own. The bound is a quarter of the
// brightness spread: monochrome grain gives 0 there, the faintest colour look (the digital
// noise at Chroma 30) about half.
TEST(GrainPresetLooks, ColourGrainShowsChroma) {
  for (const auto& row : kGrainRows) {
    if (row.monochrome) continue;
    const GrainLook& look = look_of(row.id);
    EXPECT_GT(look.strength, 1.0) << row.id;
    EXPECT_GE(look.chroma, 0.25 * look.strength) << row.id << " strength " << look.strength;
  }
}

// A faster stock of one family is grainier, and a push adds a visible step of grain to the stock
// it was pushed from. The grain moves with a random seed per frame, so one card's strength
// varies by about 2% between runs; neighbouring ISOs of a family differ by 8% or more, so the
// rise is checked strictly, and a push (a stop or more) by at least a tenth (measured 1.2-1.75).
TEST(GrainPresetLooks, StrengthRisesWithIsoAndPushing) {
  for (const auto& name : families()) {
    const auto members = family(name);
    ASSERT_GE(members.size(), 2u) << name;
    for (std::size_t i = 1; i < members.size(); ++i) {
      EXPECT_GT(look_of(members[i]->id).strength, look_of(members[i - 1]->id).strength)
          << members[i]->id << " against " << members[i - 1]->id;
    }
  }
  for (const auto& row : kGrainRows) {
    if (!*row.pushed_from) continue;
    ASSERT_NE(grain_row(row.pushed_from), nullptr) << row.pushed_from;
    EXPECT_GE(look_of(row.id).strength, 1.1 * look_of(row.pushed_from).strength)
        << row.id << " against " << row.pushed_from;
  }
}

// The grain is synthesised on the film canvas and each output pixel averages a 3 x 3 texel
// patch of it. On a card the canvas is 20 times larger, so neighbouring pixels read unrelated
// texels and every preset measures a correlation of 0: the size only shows on frames near the
// canvas. At half the canvas neighbouring patches share a column (about 0.33), and larger grain
// cells or a smaller canvas move the figure. The bound, 0.01, is three times the spread of
// repeated renders.
TEST(GrainPresetLooks, SizeDoesNotFallFromFinestToCoarsest) {
  for (const auto& name : families()) {
    const auto members = family(name);
    const auto* finest = grain_list().find(members.front()->id);
    ASSERT_NE(finest, nullptr) << name;
    const int width = int(finest->profile.canvas_size.width / 2);
    const int height = int(finest->profile.canvas_size.height / 2);
    const FloatImage grey = flat_frame(width, height, kMidGrey);
    double correlation[2] = {};
    for (int end = 0; end < 2; ++end) {
      const std::string id = end == 0 ? members.front()->id : members.back()->id;
      auto instance = make_instance(plugin());
      choose_preset(*instance, id);
      const Rendered out = render(*instance, grey, false);
      ASSERT_EQ(out.status, kOfxStatOK) << id;
      correlation[end] = neighbour_correlation(out.image, grey);
    }
    EXPECT_GT(correlation[0], 0.1) << name << ": the frame does not resolve the grain";
    EXPECT_GE(correlation[1], correlation[0] - 0.01)
        << members.back()->id << " against " << members.front()->id;
  }
}

// ------------------------------------------------------------------------------ other sections

// One look of a section as the checks see it: its main strength fields by name, and every
// panel range of the record.
struct SectionLook {
  std::string id;
  bool enabled = false;
  std::map<std::string, double> fields;
  struct Range {
    std::string name;
    float value, min, max;
  };
  std::vector<Range> ranges;
  std::int32_t period = 1, length = 1;
};

void add(SectionLook& look, const std::string& name, const st::RangedValue& v) {
  look.ranges.push_back({name, v.value, v.min, v.max});
}
void add(SectionLook& look, const std::string& name, const st::RangedTriple& v) {
  look.ranges.push_back({name, v.value, v.min, v.max});
}

SectionLook section_look(const st::Halation& h) {
  SectionLook look;
  look.enabled = h.enabled;
  look.fields = {{"local_diffusion", h.local_diffusion.value}, {"power", h.power.value}, {"opacity", h.opacity.value}};
  add(look, "exposure.threshold", h.exposure.threshold);
  add(look, "exposure.low", h.exposure.low);
  add(look, "exposure.high", h.exposure.high);
  add(look, "local_diffusion", h.local_diffusion);
  add(look, "hue", h.hue);
  add(look, "power", h.power);
  add(look, "smoothness", h.smoothness);
  add(look, "blue_compensation", h.blue_compensation);
  add(look, "global_diffusion", h.global_diffusion);
  add(look, "opacity", h.opacity);
  return look;
}

SectionLook section_look(const st::Bloom& b) {
  SectionLook look;
  look.enabled = b.enabled;
  look.fields = {{"bloom.thresholds", b.bloom.thresholds.value},
                 {"bloom.diffusion_amount", b.bloom.diffusion_amount.value},
                 {"impact", b.impact.value}};
  add(look, "lights_mask_level", b.lights_mask_level);
  add(look, "edges_mask.details_radius", b.edges_mask.details_radius);
  add(look, "bloom.thresholds", b.bloom.thresholds);
  add(look, "bloom.diffusion_amount", b.bloom.diffusion_amount);
  add(look, "bloom.brightness_amplify", b.bloom.brightness_amplify);
  add(look, "falloff", b.falloff);
  add(look, "saturation", b.saturation);
  add(look, "impact", b.impact);
  return look;
}

SectionLook section_look(const st::FilmBreath& f) {
  SectionLook look;
  look.enabled = f.enabled;
  look.fields = {{"exposure.impact", f.exposure.impact.value},
                 {"contrast.impact", f.contrast.impact.value},
                 {"color.impact", f.color.impact.value},
                 {"period", f.period}};
  add(look, "exposure.impact", f.exposure.impact);
  add(look, "contrast.impact", f.contrast.impact);
  add(look, "color.impact", f.color.impact);
  add(look, "impact", f.impact);
  look.period = f.period;
  look.length = f.length;
  return look;
}

SectionLook section_look(const st::GateWeave& g) {
  SectionLook look;
  look.enabled = g.enabled;
  look.fields = {{"translate_curve_x.impact", g.translate_curve_x.impact.value},
                 {"translate_curve_y.impact", g.translate_curve_y.impact.value},
                 {"rotate.impact", g.rotate.impact.value},
                 {"period", g.period}};
  add(look, "translate_curve_x.impact", g.translate_curve_x.impact);
  add(look, "translate_curve_y.impact", g.translate_curve_y.impact);
  add(look, "rotate.impact", g.rotate.impact);
  add(look, "impact", g.impact);
  look.period = g.period;
  look.length = g.length;
  return look;
}

SectionLook section_look(const st::FilmDamage& d) {
  SectionLook look;
  look.enabled = d.enabled;
  look.fields = {{"total_amount", d.total_amount.value}, {"opacity", d.opacity.value}};
  add(look, "opacity", d.opacity);
  add(look, "chromaticity", d.chromaticity);
  add(look, "total_amount", d.total_amount);
  for (const auto& kind : d.get_damage_types()) {
    add(look, kind.id + ".amount", kind.amount);
    add(look, kind.id + ".negative_balance", kind.negative_balance);
    add(look, kind.id + ".size_balance", kind.size_balance);
    add(look, kind.id + ".opacity", kind.opacity);
    add(look, kind.id + ".scale", kind.scale);
    add(look, kind.id + ".chromaticity", kind.chromaticity);
  }
  look.period = d.period;
  look.length = d.length;
  return look;
}

template <class List>
std::vector<SectionLook> section_looks(const std::string& file) {
  const auto list = read_list<List>(file);
  EXPECT_NE(list.find(list.default_id), nullptr) << file;
  std::vector<SectionLook> out;
  for (const auto& item : list.profiles) {
    out.push_back(section_look(item.profile));
    out.back().id = item.id;
  }
  return out;
}

std::vector<SectionLook> looks_of_list(const std::string& list) {
  if (list == "halation") return section_looks<st::HalationProfileList>("halation/index_film.json");
  if (list == "bloom") return section_looks<st::BloomProfileList>("bloom/index_film.json");
  if (list == "film_breath") return section_looks<st::FilmBreathProfileList>("film_breath/index_film.json");
  if (list == "gate_weave") return section_looks<st::GateWeaveProfileList>("gate_weave/index_film.json");
  if (list == "damage") return section_looks<st::FilmDamageProfileList>("damage/index_dirt.json");
  ADD_FAILURE() << "no list " << list;
  return {};
}

enum Strength { kLight, kMedium, kStrong };

// The strength each look's name promises.
struct LevelRow {
  const char* list;
  const char* id;
  Strength level;
};
const LevelRow kLevelRows[] = {
    {"halation", "subtle", kLight},       {"halation", "classic", kMedium},       {"halation", "strong", kStrong},
    {"bloom", "soft", kLight},            {"bloom", "classic", kMedium},          {"bloom", "dreamy", kStrong},
    {"film_breath", "gentle", kLight},    {"film_breath", "print", kMedium},      {"film_breath", "unstable", kStrong},
    {"gate_weave", "steady", kLight},     {"gate_weave", "projector", kMedium},   {"gate_weave", "worn", kStrong},
    {"damage", "clean", kLight},          {"damage", "used", kMedium},            {"damage", "archive", kStrong},
};

enum Direction { kRises, kFalls, kDoesNotRise };

// How each main field follows the strength.
struct FieldRow {
  const char* list;
  const char* field;
  Direction direction;
};
const FieldRow kFieldRows[] = {
    {"halation", "local_diffusion", kRises},
    {"halation", "power", kRises},
    {"halation", "opacity", kRises},
    // A lower threshold lets more of the frame bloom.
    {"bloom", "bloom.thresholds", kFalls},
    {"bloom", "bloom.diffusion_amount", kRises},
    {"bloom", "impact", kRises},
    {"film_breath", "exposure.impact", kRises},
    {"film_breath", "contrast.impact", kRises},
    {"film_breath", "color.impact", kRises},
    // Fewer frames between random key values: a less stable look changes faster.
    {"film_breath", "period", kDoesNotRise},
    {"gate_weave", "translate_curve_x.impact", kRises},
    {"gate_weave", "translate_curve_y.impact", kRises},
    {"gate_weave", "rotate.impact", kRises},
    {"gate_weave", "period", kDoesNotRise},
    {"damage", "total_amount", kRises},
    {"damage", "opacity", kRises},
};

std::vector<std::string> section_lists() {
  std::vector<std::string> out;
  for (const auto& row : kLevelRows) {
    if (std::ranges::find(out, row.list) == out.end()) out.emplace_back(row.list);
  }
  return out;
}

// The looks of a list from light to strong; every look of the list must have a row.
std::vector<const SectionLook*> by_strength(const std::string& list, const std::vector<SectionLook>& looks) {
  std::vector<std::pair<Strength, const SectionLook*>> ranked;
  for (const auto& look : looks) {
    const auto row = std::ranges::find_if(kLevelRows, [&](const LevelRow& r) { return list == r.list && look.id == r.id; });
    if (row == std::end(kLevelRows)) {
      ADD_FAILURE() << list << "/" << look.id << " has no expectation here";
      continue;
    }
    ranked.emplace_back(row->level, &look);
  }
  std::ranges::sort(ranked, {}, &std::pair<Strength, const SectionLook*>::first);
  std::vector<const SectionLook*> out;
  for (const auto& [level, look] : ranked) out.push_back(look);
  return out;
}

TEST(SectionPresetLooks, LooksAreOrderedByWhatTheirNamesSay) {
  for (const auto& list : section_lists()) {
    const auto looks = looks_of_list(list);
    const auto rows = std::ranges::count_if(kLevelRows, [&](const LevelRow& r) { return list == r.list; });
    EXPECT_EQ(looks.size(), std::size_t(rows)) << list;
    const auto ordered = by_strength(list, looks);
    for (const auto& field : kFieldRows) {
      if (list != field.list) continue;
      for (std::size_t i = 1; i < ordered.size(); ++i) {
        const auto& lighter = *ordered[i - 1];
        const auto& stronger = *ordered[i];
        ASSERT_TRUE(lighter.fields.contains(field.field)) << list << ": " << field.field;
        const double a = lighter.fields.at(field.field), b = stronger.fields.at(field.field);
        const std::string what = list + "." + field.field + ": " + stronger.id + " against " + lighter.id;
        switch (field.direction) {
          case kRises: EXPECT_GT(b, a) << what; break;
          case kFalls: EXPECT_LT(b, a) << what; break;
          case kDoesNotRise: EXPECT_LE(b, a) << what; break;
        }
      }
    }
  }
}

// A chosen look replaces the whole section record, so a look that is switched off would hide
// the effect it is named for; a value outside its panel range maps outside the kernels' working
// range.
TEST(SectionPresetLooks, LooksAreSwitchedOnWithValuesInRange) {
  for (const auto& list : section_lists()) {
    for (const auto& look : looks_of_list(list)) {
      const std::string where = list + "/" + look.id;
      EXPECT_TRUE(look.enabled) << where;
      EXPECT_GE(look.period, 1) << where;
      EXPECT_LE(look.period, look.length) << where;
      for (const auto& r : look.ranges) {
        EXPECT_NE(r.min, r.max) << where << " " << r.name;
        EXPECT_GE(r.value, std::min(r.min, r.max)) << where << " " << r.name;
        EXPECT_LE(r.value, std::max(r.min, r.max)) << where << " " << r.name;
      }
    }
  }
}

}  // namespace
}  // namespace render_test
