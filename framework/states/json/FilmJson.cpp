// JSON form of the film, expand and print records.
#include "framework/states/json/Serializers.h"

// Shorthand for cereal::make_nvp: the first argument becomes the member name in the JSON object.
#define NVP(key, field) cereal::make_nvp(key, field)

namespace tessaran::states {

// "compression_impact" before "compression_enabled"; "compensate_paper" came with version 2.
void save(JsonOut& ar, const FilmProfile& f, std::uint32_t version) {
  // compression_impact comes before compression_enabled in the written object, and load lists the
  // keys in the same order.
  ar(NVP("enabled", f.enabled), NVP("iso_index", f.iso_index), NVP("compression_impact", f.compression_impact),
     NVP("compression_enabled", f.compression_enabled), NVP("profile", f.profile));
  if (version >= 2) ar(NVP("compensate_paper", f.compensate_paper));
}
// Mirrors save key for key, including the version gate; a version 1 file leaves compensate_paper
// as the record already held it.
void load(JsonIn& ar, FilmProfile& f, std::uint32_t version) {
  ar(NVP("enabled", f.enabled), NVP("iso_index", f.iso_index), NVP("compression_impact", f.compression_impact),
     NVP("compression_enabled", f.compression_enabled), NVP("profile", f.profile));
  if (version >= 2) ar(NVP("compensate_paper", f.compensate_paper));
}

// Cut is stored as an object with low and high members.
void save(JsonOut& ar, const Cut& c, std::uint32_t) { ar(NVP("low", c.low), NVP("high", c.high)); }
void load(JsonIn& ar, Cut& c, std::uint32_t) { ar(NVP("low", c.low), NVP("high", c.high)); }

void save(JsonOut& ar, const Expand& e, std::uint32_t) {
  // The nested value group is flattened to value.mode and value.impact, while blacks, whites and
  // clipping are written as members through their own serialisers.
  ar(NVP("enabled", e.enabled), NVP("auto_enabled", e.auto_enabled), NVP("blacks", e.blacks),
     NVP("whites", e.whites), NVP("value.mode", e.value.mode), NVP("value.impact", e.value.impact),
     NVP("clipping", e.clipping));
}
void load(JsonIn& ar, Expand& e, std::uint32_t) {
  ar(NVP("enabled", e.enabled), NVP("auto_enabled", e.auto_enabled), NVP("blacks", e.blacks),
     NVP("whites", e.whites), NVP("value.mode", e.value.mode), NVP("value.impact", e.value.impact),
     NVP("clipping", e.clipping));
}

// Blending is written as its own object, with mode and opacity, nested inside the colour head.
void save(JsonOut& ar, const ColorHead::Blending& b, std::uint32_t) { ar(NVP("mode", b.mode), NVP("opacity", b.opacity)); }
void load(JsonIn& ar, ColorHead::Blending& b, std::uint32_t) { ar(NVP("mode", b.mode), NVP("opacity", b.opacity)); }

// blending nests as an object between preserve_exposure and preserve_density.
void save(JsonOut& ar, const ColorHead& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("yellow", c.yellow), NVP("magenta", c.magenta), NVP("cyan", c.cyan),
     NVP("preserve_exposure", c.preserve_exposure), NVP("blending", c.blending),
     NVP("preserve_density", c.preserve_density), NVP("colors_gang", c.colors_gang));
}
void load(JsonIn& ar, ColorHead& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("yellow", c.yellow), NVP("magenta", c.magenta), NVP("cyan", c.cyan),
     NVP("preserve_exposure", c.preserve_exposure), NVP("blending", c.blending),
     NVP("preserve_density", c.preserve_density), NVP("colors_gang", c.colors_gang));
}

void save(JsonOut& ar, const SplitToning& t, std::uint32_t) {
  // Split toning holds the switch first, then the three tonal ranges under shadows, midtones and
  // highlights.
  ar(NVP("enabled", t.enabled), NVP("shadows", t.shadows), NVP("midtones", t.midtones),
     NVP("highlights", t.highlights));
}
void load(JsonIn& ar, SplitToning& t, std::uint32_t) {
  ar(NVP("enabled", t.enabled), NVP("shadows", t.shadows), NVP("midtones", t.midtones),
     NVP("highlights", t.highlights));
}

// The first nine keys exist in every version; cineon_print_space, print_media and toning are added
// at versions 2, 3 and 4, in that order.
void save(JsonOut& ar, const Print& p, std::uint32_t version) {
  ar(NVP("enabled", p.enabled), NVP("print_density", p.print_density), NVP("exposure", p.exposure),
     NVP("tonal_contrast", p.tonal_contrast), NVP("color_density", p.color_density), NVP("saturation", p.saturation),
     NVP("print_film_emulation", p.print_film_emulation), NVP("print_model", p.print_model),
     NVP("color_head", p.color_head));
  if (version >= 2) ar(NVP("cineon_print_space", p.cineon_print_space));
  if (version >= 3) ar(NVP("print_media", p.print_media));
  if (version >= 4) ar(NVP("toning", p.toning));
}
// An older file skips the later keys: a version 2 file, for example, reads cineon_print_space but
// leaves print_media and toning unchanged.
void load(JsonIn& ar, Print& p, std::uint32_t version) {
  ar(NVP("enabled", p.enabled), NVP("print_density", p.print_density), NVP("exposure", p.exposure),
     NVP("tonal_contrast", p.tonal_contrast), NVP("color_density", p.color_density), NVP("saturation", p.saturation),
     NVP("print_film_emulation", p.print_film_emulation), NVP("print_model", p.print_model),
     NVP("color_head", p.color_head));
  if (version >= 2) ar(NVP("cineon_print_space", p.cineon_print_space));
  if (version >= 3) ar(NVP("print_media", p.print_media));
  if (version >= 4) ar(NVP("toning", p.toning));
}

}  // namespace tessaran::states
