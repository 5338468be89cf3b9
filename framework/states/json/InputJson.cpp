// JSON form of the controllable values and of the input section.
#include "common/Fnv1a.h"
#include "framework/states/json/Serializers.h"

// Each key string is the JSON member name that load looks up, so renaming a key on one side only
// leaves documents written with the old name unreadable on the other.
#define NVP(key, field) cereal::make_nvp(key, field)

namespace tessaran::states {

void save(JsonOut& ar, const RangedValue& v) { ar(NVP("value", v.value), NVP("min", v.min), NVP("max", v.max)); }
void load(JsonIn& ar, RangedValue& v) { ar(NVP("value", v.value), NVP("min", v.min), NVP("max", v.max)); }
void save(JsonOut& ar, const RangedTriple& v) { ar(NVP("value", v.value), NVP("min", v.min), NVP("max", v.max)); }
void load(JsonIn& ar, RangedTriple& v) { ar(NVP("value", v.value), NVP("min", v.min), NVP("max", v.max)); }

// The three path hashes are not stored: they are taken from the paths when written.
void save(JsonOut& ar, const CLutFile& f) {
  // The three path hashes are computed with fnv1a_64 from the path strings at write time, so each
  // hash in the document matches the path written beside it in the same object.
  ar(NVP("id", f.id), NVP("is_exist", f.is_exist), NVP("normalize", f.normalize), NVP("id_hash", f.id_hash),
     NVP("local_path", f.local_path), NVP("cache_dir_path", f.cache_dir_path),
     NVP("storage_dir_path", f.storage_dir_path), NVP("path_hash", fnv1a_64(f.local_path)),
     NVP("cache_dir_hash", fnv1a_64(f.cache_dir_path)), NVP("storage_dir_hash", fnv1a_64(f.storage_dir_path)));
}
// Reading takes only the paths and id_hash; any path_hash, cache_dir_hash or storage_dir_hash in
// the document is left unread, and nothing here sets them on the record.
void load(JsonIn& ar, CLutFile& f) {
  ar(NVP("id", f.id), NVP("is_exist", f.is_exist), NVP("normalize", f.normalize), NVP("id_hash", f.id_hash),
     NVP("local_path", f.local_path), NVP("cache_dir_path", f.cache_dir_path),
     NVP("storage_dir_path", f.storage_dir_path));
}

// The version argument is ignored: Camera::Exposure is fixed at version 0, so every document's
// exposure object must carry all five keys.
void save(JsonOut& ar, const Camera::Exposure& e, std::uint32_t) {
  ar(NVP("enabled", e.enabled), NVP("compensation", e.compensation), NVP("min", e.min), NVP("max", e.max),
     NVP("delim", e.delim));
}
void load(JsonIn& ar, Camera::Exposure& e, std::uint32_t) {
  ar(NVP("enabled", e.enabled), NVP("compensation", e.compensation), NVP("min", e.min), NVP("max", e.max),
     NVP("delim", e.delim));
}

// The exposure member is its own versioned object, so the first one in a document carries its own
// cereal_class_version beside Camera's.
void save(JsonOut& ar, const Camera& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("profile", c.profile), NVP("exposure", c.exposure));
}
void load(JsonIn& ar, Camera& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("profile", c.profile), NVP("exposure", c.exposure));
}

void save(JsonOut& ar, const WhiteBalance& w, std::uint32_t) { ar(NVP("temperature", w.temperature), NVP("tint", w.tint)); }
void load(JsonIn& ar, WhiteBalance& w, std::uint32_t) { ar(NVP("temperature", w.temperature), NVP("tint", w.tint)); }

void save(JsonOut& ar, const CAReduction& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("basic_size", c.basic_size), NVP("amount", c.amount), NVP("details", c.details));
}
void load(JsonIn& ar, CAReduction& c, std::uint32_t) {
  ar(NVP("enabled", c.enabled), NVP("basic_size", c.basic_size), NVP("amount", c.amount), NVP("details", c.details));
}

void save(JsonOut& ar, const Developer& d, std::uint32_t version) {
  if (version < 2) ar(NVP("include", d.available));
  ar(NVP("enabled", d.enabled), NVP("contrast", d.contrast), NVP("midtone_point", d.midtone_point),
     NVP("color_contrast", d.color_contrast), NVP("color_boost", d.color_boost));
}
// Only Developer objects older than version 2 carry the extra "include" key, read into available;
// from version 2 on, available keeps whatever the record held before loading.
void load(JsonIn& ar, Developer& d, std::uint32_t version) {
  if (version < 2) ar(NVP("include", d.available));
  ar(NVP("enabled", d.enabled), NVP("contrast", d.contrast), NVP("midtone_point", d.midtone_point),
     NVP("color_contrast", d.color_contrast), NVP("color_boost", d.color_boost));
}

// The colour space is flattened into the input object; only its identity is written.
void save(JsonOut& ar, const Input& in, std::uint32_t version) {
  // The enum is written as a 32-bit integer and the three integer flags as JSON booleans, where
  // any nonzero value becomes true.
  ar(NVP("enabled", in.enabled), NVP("space.type", static_cast<std::int32_t>(in.space.type)),
     NVP("space.id", in.space.id), NVP("space.name", in.space.name),
     NVP("space.expandable", in.space.expandable != 0),
     NVP("space.transform_func.is_identity", in.space.transform_func.is_identity != 0),
     NVP("space.transform_lut.is_identity", in.space.transform_lut.is_identity != 0), NVP("camera", in.camera),
     NVP("ca_reduction", in.ca_reduction));
  // Later members follow the Input version in ascending order: a version 5 document has wb,
  // precision_half and space_active but no developer.
  if (version >= 2) ar(NVP("wb", in.wb));
  if (version >= 3) ar(NVP("precision_half", in.precision_half));
  if (version >= 4) ar(NVP("space_active", in.space_active));
  if (version >= 8) ar(NVP("developer", in.developer));
}
void load(JsonIn& ar, Input& in, std::uint32_t version) {
  // The space type and flags are read into locals because the document holds an integer and
  // booleans, while the record keeps an enum and integer flags.
  std::int32_t type = 0;
  bool expandable = false, func_identity = true, lut_identity = true;
  ar(NVP("enabled", in.enabled), NVP("space.type", type), NVP("space.id", in.space.id),
     NVP("space.name", in.space.name), NVP("space.expandable", expandable),
     NVP("space.transform_func.is_identity", func_identity),
     NVP("space.transform_lut.is_identity", lut_identity), NVP("camera", in.camera),
     NVP("ca_reduction", in.ca_reduction));
  in.space.type = static_cast<TSRN_StreamSpace_Type>(type);
  // Flags come back as exactly 1u or 0u, so a flag that held 2 in memory before saving reads back
  // as 1.
  in.space.expandable = expandable ? 1u : 0u;
  in.space.transform_func.is_identity = func_identity ? 1u : 0u;
  in.space.transform_lut.is_identity = lut_identity ? 1u : 0u;
  // For an older document, the members its version lacks keep the values the Input record held
  // before load.
  if (version >= 2) ar(NVP("wb", in.wb));
  if (version >= 3) ar(NVP("precision_half", in.precision_half));
  if (version >= 4) ar(NVP("space_active", in.space_active));
  if (version >= 8) ar(NVP("developer", in.developer));
}

}  // namespace tessaran::states
