// JSON form of the effect records: grain, halation, bloom, vignette, film breath, gate weave,
// film compression, output and export.
#include "framework/states/json/JsonFields.h"

namespace tessaran::states {

namespace {

// Bloom's threshold triple is written with "upper_value" in place of "value".
struct UpperValueOut {
  // Holds a reference to the emitter's thresholds for the save call that builds it, so the record
  // must outlive that call.
  const RangedTriple& t;
};
struct UpperValueIn {
  // A non-const view, so the load below writes the three numbers straight into the emitter's
  // triple.
  RangedTriple& t;
};
// Writes the threshold object as upper_value, min and max, where plain triples use value in place
// of upper_value.
void save(JsonOut& ar, const UpperValueOut& u) {
  ar(NVP("upper_value", u.t.value), NVP("min", u.t.min), NVP("max", u.t.max));
}
void load(JsonIn& ar, UpperValueIn& u) { ar(NVP("upper_value", u.t.value), NVP("min", u.t.min), NVP("max", u.t.max)); }

}  // namespace

// --- grain ---------------------------------------------------------------------------------

void save(JsonOut& ar, const Grain::CanvasSize& c) { ar(NVP("width", c.width), NVP("height", c.height)); }
void load(JsonIn& ar, Grain::CanvasSize& c) { ar(NVP("width", c.width), NVP("height", c.height)); }

// scale comes before enabled in the file; the resolution pair is written only at version 2 or
// later and type only at version 3 or later, so raising the version is what adds those keys.
void save(JsonOut& ar, const Grain& g, std::uint32_t version) {
  ar(NVP("scale", g.scale), NVP("enabled", g.enabled), NVP("canvas_size", g.canvas_size), NVP("amount", g.amount),
     NVP("shadows", g.shadows), NVP("midtones", g.midtones), NVP("highlights", g.highlights), NVP("color", g.color),
     NVP("cluster_size", g.cluster_size), NVP("rotation", g.rotation), NVP("is_colored", g.is_colored),
     NVP("is_clustered", g.is_clustered));
  if (version >= 2) ar(NVP("resolution_factor", g.resolution_factor), NVP("resolution_type", g.resolution_type));
  if (version >= 3) ar(NVP("type", g.type));
}

// The ranges of scale and resolution_factor always come from the defaults: only the file's
// value survives. The five triples keep the file's ranges.
void load(JsonIn& ar, Grain& g, std::uint32_t version) {
  // Because it starts from a default Grain, a version 1 file, which has no resolution pair and no
  // type, leaves those at their defaults rather than at the incoming record's values.
  const Grain defaults;
  g = defaults;
  ar(NVP("scale", g.scale));
  // Example: a file scale of value 3, min 0 and max 10 keeps the 3 and takes min, max, lo and hi
  // from the default Grain, so a range edited in a preset has no effect.
  g.scale = {g.scale.value, defaults.scale.min, defaults.scale.max, defaults.scale.lo, defaults.scale.hi};
  ar(NVP("enabled", g.enabled), NVP("canvas_size", g.canvas_size), NVP("amount", g.amount), NVP("shadows", g.shadows),
     NVP("midtones", g.midtones), NVP("highlights", g.highlights), NVP("color", g.color),
     NVP("cluster_size", g.cluster_size), NVP("rotation", g.rotation), NVP("is_colored", g.is_colored),
     NVP("is_clustered", g.is_clustered));
  if (version >= 2) {
    ar(NVP("resolution_factor", g.resolution_factor), NVP("resolution_type", g.resolution_type));
    const RangedValue& d = defaults.resolution_factor;
    // resolution_factor gets the same treatment: the file's range is read and then discarded, and
    // the default panel and working ranges are kept.
    g.resolution_factor = {g.resolution_factor.value, d.min, d.max, d.lo, d.hi};
  }
  if (version >= 3) ar(NVP("type", g.type));
}

// --- halation and bloom --------------------------------------------------------------------

void save(JsonOut& ar, const MaskView& m) { ar(NVP("mode", m.mode), NVP("level", m.level)); }
// mode and level are both required; a missing key makes the archive throw.
void load(JsonIn& ar, MaskView& m) { ar(NVP("mode", m.mode), NVP("level", m.level)); }

void save(JsonOut& ar, const Halation::Exposure& e) { ar(NVP("threshold", e.threshold), NVP("low", e.low), NVP("high", e.high)); }
void load(JsonIn& ar, Halation::Exposure& e) { ar(NVP("threshold", e.threshold), NVP("low", e.low), NVP("high", e.high)); }

// "smoothness" came with version 2 and is written last.
template <class Archive>
void fields(Archive& ar, RecordOf<Halation> auto& h, std::uint32_t version) {
  // The file order follows this list, not the record's member order; keys are read back by name.
  ar(NVP("enabled", h.enabled), NVP("basic_size", h.basic_size), NVP("mask_view", h.mask_view),
     NVP("exposure", h.exposure), NVP("local_diffusion", h.local_diffusion), NVP("hue", h.hue), NVP("power", h.power),
     NVP("blue_compensation", h.blue_compensation), NVP("global_diffusion", h.global_diffusion),
     NVP("opacity", h.opacity));
  // A version 1 file has no smoothness key, so reading it leaves the record's smoothness as it was
  // before the call.
  if (version >= 2) ar(NVP("smoothness", h.smoothness));
}
TESSARAN_SYMMETRIC_JSON(Halation)

void save(JsonOut& ar, const Bloom::EdgesMask& e) {
  ar(NVP("edge_radius", e.edge_radius), NVP("edge_width", e.edge_width), NVP("edge_strength", e.edge_strength),
     NVP("details_radius", e.details_radius));
}
void load(JsonIn& ar, Bloom::EdgesMask& e) {
  ar(NVP("edge_radius", e.edge_radius), NVP("edge_width", e.edge_width), NVP("edge_strength", e.edge_strength),
     NVP("details_radius", e.details_radius));
}

void save(JsonOut& ar, const Bloom::InverseMask& m) { ar(NVP("edge_radius", m.edge_radius)); }
void load(JsonIn& ar, Bloom::InverseMask& m) { ar(NVP("edge_radius", m.edge_radius)); }

// thresholds goes through the wrapper so that its value is written under upper_value.
void save(JsonOut& ar, const Bloom::Emitter& e) {
  ar(NVP("thresholds", UpperValueOut{e.thresholds}), NVP("diffusion_amount", e.diffusion_amount),
     NVP("brightness_amplify", e.brightness_amplify), NVP("inverse_mask", e.inverse_mask));
}
void load(JsonIn& ar, Bloom::Emitter& e) {
  // The named wrapper is bound to e.thresholds, so reading it fills the triple in place.
  UpperValueIn thresholds{e.thresholds};
  ar(NVP("thresholds", thresholds), NVP("diffusion_amount", e.diffusion_amount),
     NVP("brightness_amplify", e.brightness_amplify), NVP("inverse_mask", e.inverse_mask));
}

// "mask_view" comes before "basic_size", the reverse of the record order.
template <class Archive>
void fields(Archive& ar, RecordOf<Bloom> auto& b, std::uint32_t) {
  // mask_view comes before basic_size here, while halation writes basic_size first; each list sets
  // its own file order.
  ar(NVP("enabled", b.enabled), NVP("mask_view", b.mask_view), NVP("basic_size", b.basic_size),
     NVP("lights_mask_level", b.lights_mask_level), NVP("edges_mask", b.edges_mask), NVP("bloom", b.bloom),
     NVP("falloff", b.falloff), NVP("saturation", b.saturation), NVP("impact", b.impact));
}
TESSARAN_SYMMETRIC_JSON(Bloom)

// --- vignette, film breath, gate weave -----------------------------------------------------

// The two coordinates are unnamed members: the archive calls them "value0" and "value1".
void save(JsonOut& ar, const Vignette::Coord& c) { ar(c.x, c.y); }
// Unnamed members are matched by position, so x must stay first and y second, or stored
// coordinates swap.
void load(JsonIn& ar, Vignette::Coord& c) { ar(c.x, c.y); }
void save(JsonOut& ar, const Vignette::Position& p) { ar(NVP("coord", p.coord), NVP("in_progress", p.in_progress)); }
void load(JsonIn& ar, Vignette::Position& p) { ar(NVP("coord", p.coord), NVP("in_progress", p.in_progress)); }

// `feather` has no JSON form.
template <class Archive>
void fields(Archive& ar, RecordOf<Vignette> auto& v, std::uint32_t) {
  // feather is neither written nor read, so a loaded Vignette keeps the feather it held before
  // loading.
  ar(NVP("enabled", v.enabled), NVP("mask_view", v.mask_view), NVP("gradient", v.gradient),
     NVP("exposure", v.exposure), NVP("position", v.position), NVP("ratio", v.ratio), NVP("opacity", v.opacity));
}
TESSARAN_SYMMETRIC_JSON(Vignette)

template <class Archive>
void fields(Archive& ar, RecordOf<TimeCurve> auto& t, std::uint32_t) {
  // A time curve carries only its impact in the file.
  ar(NVP("impact", t.impact));
}
TESSARAN_SYMMETRIC_JSON(TimeCurve)

template <class Archive>
void fields(Archive& ar, RecordOf<FilmBreath> auto& f, std::uint32_t) {
  ar(NVP("enabled", f.enabled), NVP("period", f.period), NVP("length", f.length), NVP("exposure", f.exposure),
     NVP("contrast", f.contrast), NVP("color", f.color), NVP("impact", f.impact));
}
TESSARAN_SYMMETRIC_JSON(FilmBreath)

template <class Archive>
void fields(Archive& ar, RecordOf<GateWeave> auto& g, std::uint32_t) {
  // Both curve records follow the translate amounts and the angle, and all twelve keys are read
  // whatever the version.
  ar(NVP("enabled", g.enabled), NVP("auto_zoom", g.auto_zoom), NVP("period", g.period), NVP("length", g.length),
     NVP("scale", g.scale), NVP("translate_x", g.translate_x), NVP("translate_y", g.translate_y),
     NVP("angle", g.angle), NVP("translate_curve_x", g.translate_curve_x),
     NVP("translate_curve_y", g.translate_curve_y), NVP("rotate", g.rotate), NVP("impact", g.impact));
}
TESSARAN_SYMMETRIC_JSON(GateWeave)

// --- film compression, output, export ------------------------------------------------------

template <class Archive>
void fields(Archive& ar, RecordOf<FilmCompression> auto& f, std::uint32_t) {
  ar(NVP("enabled", f.enabled), NVP("impact", f.impact), NVP("white_point", f.white_point), NVP("range", f.range),
     NVP("color_density", f.color_density));
}
TESSARAN_SYMMETRIC_JSON(FilmCompression)

template <class Archive>
void fields(Archive& ar, RecordOf<FalseColors> auto& f, std::uint32_t version) {
  ar(NVP("enabled", f.enabled));
  // scale_enabled exists from version 2 on; a version 1 file leaves it untouched.
  if (version >= 2) ar(NVP("scale_enabled", f.scale_enabled));
}
TESSARAN_SYMMETRIC_JSON(FalseColors)

// The thresholds are not written.
template <class Archive>
void fields(Archive& ar, RecordOf<ClippingColors> auto& c, std::uint32_t) {
  // Only the switch travels; the clipping thresholds keep the values they had before loading.
  ar(NVP("enabled", c.enabled));
}
TESSARAN_SYMMETRIC_JSON(ClippingColors)

template <class Archive>
void fields(Archive& ar, RecordOf<Output> auto& o, std::uint32_t version) {
  // Version gates: space_active from version 2 and clipping_colors from version 3; an older file
  // leaves those members as they were.
  ar(NVP("false_colors", o.false_colors), NVP("opacity", o.opacity));
  if (version >= 2) ar(NVP("space_active", o.space_active));
  if (version >= 3) ar(NVP("clipping_colors", o.clipping_colors));
}
TESSARAN_SYMMETRIC_JSON(Output)

// Flat dotted keys; the switches added by later versions come last.
template <class Archive>
void fields(Archive& ar, RecordOf<Export> auto& e, std::uint32_t version) {
  // The nested options and enabled groups are flattened into dotted keys of one object, such as
  // enabled.grain for e.enabled.grain.
  auto& on = e.enabled;
  ar(NVP("options.resolution", e.options.resolution), NVP("enabled.grain", on.grain), NVP("enabled.bloom", on.bloom),
     NVP("enabled.halation", on.halation), NVP("enabled.vignette", on.vignette),
     NVP("enabled.auto_expand", on.auto_expand), NVP("enabled.film_breath", on.film_breath),
     NVP("enabled.gate_weave", on.gate_weave), NVP("enabled.camera_profile", on.camera_profile));
  // The film_damage, film_compression and developer switches arrive at version 3 and overscan at
  // version 4; a file of an earlier version leaves them unchanged.
  if (version >= 3) {
    ar(NVP("enabled.film_damage", on.film_damage), NVP("enabled.film_compression", on.film_compression),
       NVP("enabled.developer", on.developer));
  }
  if (version >= 4) ar(NVP("enabled.overscan", on.overscan));
}
TESSARAN_SYMMETRIC_JSON(Export)

}  // namespace tessaran::states
