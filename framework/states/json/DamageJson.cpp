// JSON form of the film-damage and overscan records.
#include "common/Log.h"
#include "framework/assets/DamageKinds.h"
#include "framework/states/json/JsonFields.h"

namespace tessaran::states {

// The controllable values are written in another order than the record's.
template <class Archive>
void fields(Archive& ar, RecordOf<PatchState> auto& p, std::uint32_t) {
  ar(NVP("enabled", p.enabled), NVP("id", p.id), NVP("name", p.name), NVP("amount", p.amount),
     NVP("opacity", p.opacity), NVP("scale", p.scale), NVP("size_balance", p.size_balance),
     NVP("negative_balance", p.negative_balance), NVP("chromaticity", p.chromaticity));
}
TESSARAN_SYMMETRIC_JSON(PatchState)

void save(JsonOut& ar, const FilmDamage& d, std::uint32_t version) {
  std::lock_guard guard(d.mutex());
  ar(NVP("enabled", d.enabled), NVP("opacity", d.opacity), NVP("chromaticity", d.chromaticity),
     NVP("total_amount", d.total_amount), NVP("period", d.period), NVP("length", d.length),
     NVP("period_jitter", d.period_jitter), NVP("damage_types", d.damage_types));
  if (version >= 2) ar(NVP("amount_jitter", d.amount_jitter));
  if (version >= 3) ar(NVP("freeze", d.freeze));
}

namespace {

// Fields that never travel through JSON (the flags, the reference size and the working ranges
// of the values) belong to the kind an element names, whatever its position in the file; an id
// no kind has gets the plain defaults.
void keep_working_range(RangedValue& value, const RangedValue& source) {
  value.lo = source.lo;
  value.hi = source.hi;
}

void restore_fixed_fields(PatchState& element) {
  const PatchState* kind = find_damage_kind(element.id);
  const PatchState plain;
  const PatchState& source = kind ? *kind : plain;
  element.amount_factor = source.amount_factor;
  element.reference_size = source.reference_size;
  element.vary_scale_y = source.vary_scale_y;
  element.vary_scale_x = source.vary_scale_x;
  element.vary_warp = source.vary_warp;
  element.vary_angle = source.vary_angle;
  keep_working_range(element.amount, source.amount);
  keep_working_range(element.negative_balance, source.negative_balance);
  keep_working_range(element.size_balance, source.size_balance);
  keep_working_range(element.opacity, source.opacity);
  keep_working_range(element.scale, source.scale);
  keep_working_range(element.chromaticity, source.chromaticity);
}

}  // namespace

// The record starts as a default FilmDamage; the array decides the number of kinds.
void load(JsonIn& ar, FilmDamage& d, std::uint32_t version) {
  ar(NVP("enabled", d.enabled), NVP("opacity", d.opacity), NVP("chromaticity", d.chromaticity),
     NVP("total_amount", d.total_amount), NVP("period", d.period), NVP("length", d.length));

  ar.setNextName("damage_types");
  ar.startNode();
  cereal::size_type count = 0;
  ar.loadSize(count);
  d.damage_types.resize(static_cast<std::size_t>(count));
  for (PatchState& element : d.damage_types) {
    ar(element);
    restore_fixed_fields(element);
  }
  ar.finishNode();

  if (version >= 2) ar(NVP("amount_jitter", d.amount_jitter));
  if (version >= 3) ar(NVP("freeze", d.freeze));
  // The one optional key: older files lack it, and then the jitter is off.
  try {
    ar(NVP("period_jitter", d.period_jitter));
  } catch (const cereal::Exception&) {
    d.period_jitter = false;
  }
}

template <class Archive>
void fields(Archive& ar, RecordOf<Overscan> auto& o, std::uint32_t version) {
  ar(NVP("enabled", o.enabled), NVP("id", o.id), NVP("gate_shape_id", o.gate_shape_id), NVP("scale", o.scale),
     NVP("gate_defocus", o.gate_defocus), NVP("exposure", o.exposure), NVP("static_gate", o.static_gate),
     NVP("perforation_mode", o.perforation_mode), NVP("flip", o.flip));
  if (version >= 2) {
    ar(NVP("lens_zoom", o.lens_zoom), NVP("offset_x", o.offset_x), NVP("offset_y", o.offset_y),
       NVP("film_orientation", o.film_orientation));
  }
}
TESSARAN_SYMMETRIC_JSON(Overscan)

}  // namespace tessaran::states
