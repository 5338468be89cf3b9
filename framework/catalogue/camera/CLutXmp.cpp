/*
 * Reads camera profile LUT files through the shared LUT file loader with the camera format,
 * whether from a file or from a packet already in memory, and turns the loader's content into a
 * CLutXmpData. The cache file names come from the same stem that the loader uses, built from the
 * record's cache folder, path and the camera format.
 */
#include "framework/catalogue/camera/CLutXmp.h"

#include "framework/catalogue/LutFile.h"

namespace tessaran::platform {

namespace {

expected<CLutXmpData> to_camera_record(expected<LutFileContent> content, const std::string& path,
                                const std::string& cache_dir) {
  // A loader error passes through unchanged, so callers see the loader's own code and message.
  if (!content) return unexpected(content.error());
  // One payload item: a later one would have replaced it.
  return CLutXmpData{path, cache_dir, std::move(content->attributes), std::move(content->images.back())};
}

}  // namespace

expected<CLutXmpData> load_clut_xmp(const std::string& path, const std::string& cache_dir) {
  return to_camera_record(load_lut_file(path, cache_dir, camera_lut_format()), path, cache_dir);
}

expected<CLutXmpData> parse_clut_xmp(const std::string& packet, const std::string& path, const std::string& cache_dir) {
  return to_camera_record(parse_lut_packet(packet, path, cache_dir, camera_lut_format()), path, cache_dir);
}

std::string clut_cache_name(const CLutXmpData& record) {
  return lut_cache_stem(record.cache_dir, record.path, camera_lut_format());
}
// The metadata file is the cache stem with ".meta" appended, so a stem S gives "S.meta".
std::string meta_path(const CLutXmpData& record) { return clut_cache_name(record) + ".meta"; }
// The LUT image is stored as the camera format's image file with index 0 under the same stem.
std::string clut_path(const CLutXmpData& record) { return camera_lut_format().image_file(clut_cache_name(record), 0); }

}  // namespace tessaran::platform
