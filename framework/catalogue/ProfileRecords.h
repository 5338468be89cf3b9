#pragma once
// The catalogue records of the profile databases: every row's "data" column holds one of these
// as JSON in MessagePack form, as the profile fetcher received it. The stores decode them; the
// contexts and profile resolution read their ids, captions and local paths.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaran::platform {

// A film or print-film profile.
struct ProfileRecord {
  std::string id;
  std::string url;
  std::uint64_t file_size = 0;
  // 64-bit, so a catalogue revision never wraps when it is ordered or compared.
  std::int64_t revision = 0;
  std::int64_t updated_at = 0;  // seconds since 1970-01-01 UTC
  // The LUT file below the container ("/LUTs/film/..."); checked before use (LutPath.h).
  std::string local_path;
  std::string caption;
  std::string description;
  std::string author;
  std::string maintainer;
  std::string tags;
  bool is_published = false;
  bool is_photo_enabled = true;
  bool is_video_enabled = true;
  std::uint32_t download_count = 0;
  std::int64_t datetime = 0;
  std::uint32_t ISO_index = 0;
  std::int32_t expand_mode = -1;  // negative: not yet taken from the LUT file
  float expand_impact = 0.0f;
  std::int32_t color_type = 0;
  std::int32_t film_type = 0;
  std::uint32_t exports_count = 0;
  std::uint32_t exports_files = 0;
};

struct CameraProfileRecord {
  std::string id;
  std::string url;
  std::uint64_t file_size = 0;
  std::int64_t revision = 0;
  std::int64_t updated_at = 0;
  std::string local_path;
  std::string caption;
  std::string description;
  std::string author;
  std::string maintainer;
  std::string tags;
  bool is_published = false;
  bool is_photo_enabled = true;
  bool is_video_enabled = true;
  std::string vendor_id;
  std::string model_id;
  std::string format_id;
};

struct CameraVendorRecord {
  std::string id;
  std::string name;
  std::string caption;
  std::string description;
};

struct CameraModelRecord {
  std::string id;
  std::string name;
  std::string caption;
  std::string description;
  std::vector<std::string> formats;
  std::string vendor_id;
};

// Required keys missing or values of the wrong kind raise the JSON library's out-of-range and
// type errors, as does a fractional number beyond the range of an integer field; nothing is
// caught here.
ProfileRecord profile_item_from_json(const nlohmann::json& j);
nlohmann::json profile_item_to_json(const ProfileRecord& record);
CameraProfileRecord camera_profile_item_from_json(const nlohmann::json& j);
nlohmann::json camera_profile_item_to_json(const CameraProfileRecord& record);
CameraVendorRecord camera_vendor_from_json(const nlohmann::json& j);
nlohmann::json camera_vendor_to_json(const CameraVendorRecord& record);
CameraModelRecord camera_model_from_json(const nlohmann::json& j);
nlohmann::json camera_model_to_json(const CameraModelRecord& record);

// MessagePack as nlohmann-json writes it; the reader is strict (every byte belongs to the one
// value) and raises the library's parse error otherwise, and for values nested more than 64
// levels deep.
std::vector<std::uint8_t> encode_profile_data(const nlohmann::json& value);
nlohmann::json decode_profile_data(const std::vector<std::uint8_t>& bytes);

// The "hash" column of every profile row: 64-bit FNV-1a of the id's bytes.
std::uint64_t profile_hash(const std::string& id);

// Rows written by the stores carry this catalogue version.
inline constexpr std::int32_t kProfileDbVersion = 1101;

}  // namespace tessaran::platform
