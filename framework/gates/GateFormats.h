#pragma once
// The seven film-gate formats as plain constants: geometry of the gate images and their picture
// window, the perforation strip of each format and the names under which the frame images of a
// format are packed. The catalogue builds its records from this table and the build-time image
// generator draws the frames from it, so both always agree on sizes and names.
#include <array>
#include <cstdio>
#include <string>

namespace tessaran::gates {

struct FormatRow {
  const char* id;
  const char* name;
  float aspect;
  int width, height;  // gate image size
  int x0, x1, y0, y1;  // picture window: columns x0 .. x1, rows y0 .. y1
  const char* perforation_name;
  const char* perforation_id;
  bool left, right;  // sides on which the perforation strip is shown
  float perforation_exposure;
  int strip_width, strip_height;
  const char* sharp_id;
  std::array<float, 4> parameters;  // Neat Normal, Neat Sharp, Neat Rounded, OFF
};

// clang-format off
inline constexpr FormatRow kFormats[] = {
  {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, 4096, 2254, 780, 3640, 50, 2204,
   "Film Perforations Super 8mm", "film_perforations_super_8mm_133", true, false, 0.0f, 1077, 2254,
   "film_gate_neat_sharp", {100, 25, 300, 0}},
  {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204,
   "Film Perforation Standard 16mm", "film_perforations_standard_16mm_137", true, true, 0.0f, 663, 2254,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  // The Super 16mm entry really carries the Ultra label, the standard id and a capital S.
  {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, 4420, 2254, 580, 4260, 50, 2204,
   "Film Perforation Ultra 16mm", "film_perforations_standard_16mm_166", true, false, 0.0f, 663, 2254,
   "film_gate_neat_Sharp", {75, 25, 200, 0}},
  {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, 4096, 2254, 380, 3740, 200, 2050,
   "Film Perforation Ultra 16mm", "film_perforations_ultra_16mm_185", false, true, 0.0f, 663, 2254,
   "film_gate_neat_sharp", {50, 25, 200, 0}},
  {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204,
   "Film Perforations Academy Super 35mm", "film_perforations_academy_super_35mm_137", true, true, 1.0f, 791, 2254,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f, 4096, 1654, 624, 3490, 36, 1616,
   "Film Perforations Widescreen 35mm", "film_perforations_widescreen_35mm_185", true, true, 1.0f, 790, 1654,
   "film_gate_neat_sharp", {50, 25, 175, 0}},
  {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f, 8400, 2808, 590, 7800, 50, 2750,
   "Film Perforations Ultra Panavision 65mm", "film_perforations_ultra_panavision_65mm_276", true, true, 1.0f, 790, 2808,
   "film_gate_neat_sharp", {0, 25, 75, 250}},
};
// clang-format on
inline constexpr int kFormatCount = static_cast<int>(std::size(kFormats));
inline constexpr int kDefaultFormat = 4;

// Image sets of a format, in this order; the first four are the gate styles.
enum ImageSet : int { kNeatNormal, kNeatSharp, kNeatRounded, kGateOff, kNegativePerforation, kPositivePerforation };
inline constexpr int kImageSetCount = 6;
inline constexpr int kStyleCount = 4;
inline constexpr const char* kStyleNames[kStyleCount] = {"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"};

inline constexpr int frame_count(int set) { return set == kGateOff ? 1 : 10; }

inline const char* style_id(const FormatRow& format, int style) {
  switch (style) {
    case kNeatNormal: return "film_gate_neat_normal";
    case kNeatSharp: return format.sharp_id;
    case kNeatRounded: return "film_gate_neat_rounded";
    default: return "film_gate_empty";
  }
}

// Pack entry of one frame: "<format id>/<set>/<frame>.png", the set named by its style id or
// "perforation_negative" / "perforation_positive".
inline std::string image_name(const FormatRow& format, int set, int frame) {
  const char* set_name = set < kStyleCount           ? style_id(format, set)
                         : set == kNegativePerforation ? "perforation_negative"
                                                       : "perforation_positive";
  char number[16];
  std::snprintf(number, sizeof number, "%02d", frame);
  return std::string(format.id) + "/" + set_name + "/" + number + ".png";
}

}  // namespace tessaran::gates
