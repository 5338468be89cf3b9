/*
 * Reads film profile LUT files into MLutXmpData records and answers questions about their XMP
 * attributes. Loading from disk and parsing an in-memory packet both go through the shared
 * LUT-file reader with the film format, and to_film_record repackages either result. The
 * cache-path helpers derive every cache file name from one stem built from the record's cache
 * folder and path.
 */
#include "framework/catalogue/film/MLutXmp.h"

#include "framework/catalogue/LutFile.h"

namespace tessaran::platform {

namespace {

// Passes a reader error through unchanged; on success it moves the attributes and images out of
// the content, so the images keep the reader's order.
expected<MLutXmpData> to_film_record(expected<LutFileContent> content, const std::string& path,
                                const std::string& cache_dir) {
  if (!content) return unexpected(content.error());
  return MLutXmpData{path, cache_dir, std::move(content->attributes), std::move(content->images)};
}

}  // namespace

std::unique_ptr<Exiv2::Value> MLutXmpData::get_attribute(const std::string& name) const {
  const Exiv2::Value* value = attributes.find(kMLutAttributePrefix + name);
  // A clone, so the caller owns a value that outlives the record.
  return value ? clone_value(*value) : nullptr;
}

std::int32_t MLutXmpData::expand_blending_mode() const {
  const Exiv2::Value* value = attributes.find(std::string(kMLutAttributePrefix) + "nsexpandBlendingMode");
  // Only the value's first component is read.
  return value ? static_cast<std::int32_t>(value->toLong(0)) : 0;
}

float MLutXmpData::expand_impact() const {
  const Exiv2::Value* value = attributes.find(std::string(kMLutAttributePrefix) + "nsexpandImpact");
  return value ? value->toFloat(0) : 1.0f;
}

std::string MLutXmpData::caption() const {
  const Exiv2::Value* value = attributes.find(std::string(kMLutAttributePrefix) + "nscaption");
  return value ? value->toString() : std::string();
}

std::string MLutXmpData::profile_name() const {
  if (const Exiv2::Value* id = attributes.find(std::string(kMLutAttributePrefix) + "nsid")) return id->toString();
  if (std::string text = caption(); !text.empty()) return text;
  // Catalogue paths may still carry Windows separators.
  const std::size_t slash = path.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  return stem;
}

expected<MLutXmpData> load_mlut_xmp(const std::string& path, const std::string& cache_dir) {
  return to_film_record(load_lut_file(path, cache_dir, film_lut_format()), path, cache_dir);
}

expected<MLutXmpData> load_mlut_xmp(const std::string& path) { return load_mlut_xmp(path, std::string()); }

expected<MLutXmpData> parse_mlut_xmp(const std::string& packet, const std::string& path, const std::string& cache_dir) {
  // Same record shape as a file load, with the packet taken from memory instead of read from
  // `path`.
  return to_film_record(parse_lut_packet(packet, path, cache_dir, film_lut_format()), path, cache_dir);
}

std::string mlut_cache_name(const MLutXmpData& record) {
  return lut_cache_stem(record.cache_dir, record.path, film_lut_format());
}
// Both names build on mlut_cache_name, so a change to the stem rule moves the metadata file and
// the image files together.
std::string meta_path(const MLutXmpData& record) { return mlut_cache_name(record) + ".meta"; }
std::string mlut_image_path(const MLutXmpData& record, std::size_t index) {
  return film_lut_format().image_file(mlut_cache_name(record), index);
}

}  // namespace tessaran::platform
