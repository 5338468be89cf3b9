/*
 * Converts catalogue records between JSON and their structs, and between JSON and MessagePack
 * bytes. Each from_json fills a default-constructed record through required, which throws when a
 * key is missing, and optional, which leaves the default in place. Both route values through read,
 * which accepts any JSON number kind for numeric fields. to_json writes back the same keys the
 * reader takes. decode_profile_data makes two passes over the bytes: a depth-counting SAX pass
 * first, then the real decoding.
 */
#include "framework/catalogue/ProfileRecords.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "common/Fnv1a.h"

namespace tessaran::platform {

using nlohmann::json;

namespace {

// Numbers come from any JSON number kind, a boolean counting as 0 or 1; texts and flags only
// from strings and booleans, as the library's own conversions take them.
template <typename T>
T read(const json& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    // The library's get throws type_error for any other JSON kind, numbers included.
    return v.get<T>();
  } else {
    // true becomes 1 and false becomes 0.
    if (v.is_boolean()) return static_cast<T>(v.get<bool>());
    // Unsigned is tested before signed because is_number_integer is true for both; a value above
    // the int64 range keeps its value this way.
    if (v.is_number_unsigned()) return static_cast<T>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<T>(v.get<std::int64_t>());
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(d);
      } else {
        // Converting a double the integer cannot hold (NaN, infinity, 1e300) is undefined; such
        // a value is as wrong as a text would be. The bounds are exact powers of two.
        if (!(d >= -0x1p63 && d < 0x1p63)) {
          throw json::out_of_range::create(406, "number " + v.dump() + " does not fit an integer field", &v);
        }
        // The conversion truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<T>(static_cast<std::int64_t>(d));
      }
    }
    // Strings, null, arrays and objects end here with the library's own error id 302.
    throw json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
  }
}

template <typename T>
void required(const json& j, const char* key, T& out) {
  // at throws out_of_range when the key is absent.
  out = read<T>(j.at(key));
}

template <typename T>
void optional(const json& j, const char* key, T& out) {
  const auto it = j.find(key);
  // An absent key keeps the default, but a present null still reaches read and throws.
  if (it != j.end()) out = read<T>(*it);
}

}  // namespace

// A missing id, author, caption, maintainer, revision, url, file_size or datetime aborts the whole
// record with an exception.
ProfileRecord profile_item_from_json(const json& j) {
  ProfileRecord r;
  required(j, "id", r.id);
  required(j, "author", r.author);
  required(j, "caption", r.caption);
  required(j, "maintainer", r.maintainer);
  required(j, "revision", r.revision);
  required(j, "url", r.url);
  required(j, "file_size", r.file_size);
  optional(j, "download_count", r.download_count);
  if (const auto exports = j.find("exports"); exports != j.end()) {
    // A partial "exports" object reads its missing member as 0.
    optional(*exports, "count", r.exports_count);
    optional(*exports, "files", r.exports_files);
  }
  optional(j, "updated_at", r.updated_at);
  required(j, "datetime", r.datetime);
  optional(j, "description", r.description);
  optional(j, "tags", r.tags);
  optional(j, "local_path", r.local_path);
  optional(j, "is_published", r.is_published);
  optional(j, "is_photo_enabled", r.is_photo_enabled);
  optional(j, "is_video_enabled", r.is_video_enabled);
  optional(j, "ISO_index", r.ISO_index);
  optional(j, "expand_mode", r.expand_mode);
  optional(j, "expand_impact", r.expand_impact);
  optional(j, "color_type", r.color_type);
  optional(j, "film_type", r.film_type);
  return r;
}

// Every key the reader takes is written, so from_json of this output restores the same values. Key
// order is the library's, not this list's.
json profile_item_to_json(const ProfileRecord& r) {
  return json{{"id", r.id},
              {"author", r.author},
              {"caption", r.caption},
              {"url", r.url},
              {"local_path", r.local_path},
              {"maintainer", r.maintainer},
              {"revision", r.revision},
              {"file_size", r.file_size},
              {"download_count", r.download_count},
              {"exports", {{"count", r.exports_count}, {"files", r.exports_files}}},
              {"updated_at", r.updated_at},
              {"datetime", r.datetime},
              {"description", r.description},
              {"tags", r.tags},
              {"ISO_index", r.ISO_index},
              {"expand_mode", r.expand_mode},
              {"expand_impact", r.expand_impact},
              {"is_published", r.is_published},
              {"is_video_enabled", r.is_video_enabled},
              {"is_photo_enabled", r.is_photo_enabled},
              {"color_type", r.color_type},
              {"film_type", r.film_type}};
}

// All keys are optional, so an empty object yields a default record.
CameraProfileRecord camera_profile_item_from_json(const json& j) {
  CameraProfileRecord r;
  optional(j, "id", r.id);
  optional(j, "caption", r.caption);
  optional(j, "description", r.description);
  optional(j, "url", r.url);
  optional(j, "revision", r.revision);
  optional(j, "file_size", r.file_size);
  optional(j, "updated_at", r.updated_at);
  optional(j, "local_path", r.local_path);
  optional(j, "is_photo_enabled", r.is_photo_enabled);
  optional(j, "is_published", r.is_published);
  optional(j, "is_video_enabled", r.is_video_enabled);
  optional(j, "vendor_id", r.vendor_id);
  optional(j, "model_id", r.model_id);
  optional(j, "format_id", r.format_id);
  optional(j, "author", r.author);
  optional(j, "maintainer", r.maintainer);
  optional(j, "tags", r.tags);
  return r;
}

json camera_profile_item_to_json(const CameraProfileRecord& r) {
  return json{{"id", r.id},
              {"caption", r.caption},
              {"description", r.description},
              {"url", r.url},
              {"revision", r.revision},
              {"file_size", r.file_size},
              {"updated_at", r.updated_at},
              {"local_path", r.local_path},
              {"is_photo_enabled", r.is_photo_enabled},
              {"is_published", r.is_published},
              {"is_video_enabled", r.is_video_enabled},
              {"vendor_id", r.vendor_id},
              {"model_id", r.model_id},
              {"format_id", r.format_id},
              {"author", r.author},
              {"maintainer", r.maintainer},
              {"tags", r.tags}};
}

CameraVendorRecord camera_vendor_from_json(const json& j) {
  CameraVendorRecord r;
  optional(j, "id", r.id);
  optional(j, "name", r.name);
  optional(j, "caption", r.caption);
  optional(j, "description", r.description);
  return r;
}

json camera_vendor_to_json(const CameraVendorRecord& r) {
  return json{{"id", r.id}, {"name", r.name}, {"caption", r.caption}, {"description", r.description}};
}

CameraModelRecord camera_model_from_json(const json& j) {
  CameraModelRecord r;
  optional(j, "id", r.id);
  optional(j, "name", r.name);
  optional(j, "caption", r.caption);
  optional(j, "description", r.description);
  // A "formats" that is present must be an array, and each element must be a string.
  if (const auto formats = j.find("formats"); formats != j.end()) {
    if (!formats->is_array()) {
      throw json::type_error::create(302, std::string("type must be array, but is ") + formats->type_name(), &*formats);
    }
    for (const auto& f : *formats) r.formats.push_back(read<std::string>(f));
  }
  optional(j, "vendor_id", r.vendor_id);
  return r;
}

json camera_model_to_json(const CameraModelRecord& r) {
  return json{{"id", r.id},     {"name", r.name},       {"caption", r.caption}, {"description", r.description},
              {"formats", r.formats}, {"vendor_id", r.vendor_id}};
}

// The bytes are the library's MessagePack encoding of the value, and decode_profile_data reads
// exactly that form.
std::vector<std::uint8_t> encode_profile_data(const json& value) { return json::to_msgpack(value); }

namespace {

// Records are a few levels deep. The library's MessagePack reader descends once per level on
// the call stack, so a row of nested one-element arrays (two bytes a level) would exhaust the
// host's stack; a first pass that only counts levels refuses it before the real decoding.
constexpr std::size_t kMaxRecordDepth = 64;

// A SAX handler that stores nothing and only tracks nesting depth.
class DepthLimit final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // The 65th nested container returns false, which stops the pass with depth_ left above the
  // limit.
  bool start_object(std::size_t) override { return ++depth_ <= kMaxRecordDepth; }
  bool key(string_t&) override { return true; }
  // The comma expression lowers the depth and still accepts the event.
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_ <= kMaxRecordDepth; }
  bool end_array() override { return --depth_, true; }
  // Malformed input is left to the decoding itself, which raises the library's parse error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  // True only when the pass stopped at the limit. Example: 65 nested arrays leave depth_ at 65.
  bool too_deep() const { return depth_ > kMaxRecordDepth; }

 private:
  std::size_t depth_ = 0;
};

}  // namespace

json decode_profile_data(const std::vector<std::uint8_t>& bytes) {
  DepthLimit limit;
  // The pass's return value is not used; too_deep alone decides, and malformed bytes fall through
  // to from_msgpack.
  json::sax_parse(bytes, &limit, json::input_format_t::msgpack, /*strict=*/true);
  if (limit.too_deep()) {
    // Error id 113 at byte 0, a library parse_error, so callers see the same exception type as for
    // malformed input.
    throw json::parse_error::create(113, 0, "record nested deeper than " + std::to_string(kMaxRecordDepth) + " levels",
                                    nullptr);
  }
  // This second pass builds the value and throws parse_error on malformed bytes.
  return json::from_msgpack(bytes, /*strict=*/true, /*allow_exceptions=*/true);
}

// The same 64-bit FNV-1a that names the cache files and keys the profile caches.
std::uint64_t profile_hash(const std::string& id) { return fnv1a_64(id); }

}  // namespace tessaran::platform
