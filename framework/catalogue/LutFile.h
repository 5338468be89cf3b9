#pragma once
// The reading procedure shared by camera and film profile LUT files: an XMP packet whose
// properties are the profile's attributes and whose payload list holds the encoded LUT images,
// and the two-file cache that later reads take instead of the packet.
//
// Cache files, beside each other in the cache folder, named after the FNV-1a hash of the LUT
// file's path:
//   <stem>.meta   compact JSON: "meta" (the attributes as key, Exiv2 type number and text),
//                 "clut_sizes" (byte count of every image file), "source" (size and
//                 modification time of the LUT file when it was read) and, for film files,
//                 "lut_count";
//   image files   the encoded images as they came out of the packet.
// The images are written first and the ".meta" last, each to a temporary name that is renamed
// into place, so a ".meta" only ever describes complete images. A ".meta" that cannot be parsed,
// a changed LUT file, or an image file of the wrong size is a cache miss: the cache files are
// deleted, the packet read again and the cache written anew.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "framework/catalogue/XmpPacket.h"

namespace tessaran::platform {

// The largest LUT file that is read. Real profiles are a few megabytes (PNG images in base64);
// the largest whose tables would be admitted (common ProfileTable limit) stays below half of
// this. Anything larger is refused from its size alone, before a byte of it is read.
inline constexpr std::uint64_t kMaxLutFileBytes = std::uint64_t{64} << 20;

struct LutFileFormat {
  const char* word;          // "clut" or "mlut": messages and the cache stem's prefix
  std::size_t max_images;    // payload items that are images: 1 for camera files, 3 for film
  bool count_in_meta;        // film caches carry "lut_count"
  // The cache file of image i.
  std::function<std::string(const std::string& stem, std::size_t i)> image_file;
};

// What tells one version of a LUT file from the next: its size and modification time. The
// cache files record it; the profile caches remember a file they could not use by it.
struct LutFileStamp {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const LutFileStamp&) const = default;
};
// Nothing when the file cannot be examined.
std::optional<LutFileStamp> lut_file_stamp(const std::string& path);

const LutFileFormat& camera_lut_format();
const LutFileFormat& film_lut_format();

struct LutFileContent {
  XmpAttributes attributes;
  std::vector<std::vector<std::uint8_t>> images;
};

// cache folder + "/" (unless it ends with one) + word + "_" + the decimal FNV-1a hash of path.
std::string lut_cache_stem(const std::string& cache_dir, const std::string& path, const LutFileFormat& format);

// The cached content, when the cache is complete and belongs to the LUT file as it is now (a
// LUT file that is gone does not invalidate it). Stale or damaged cache files are deleted.
std::optional<LutFileContent> read_lut_cache(const std::string& path, const std::string& cache_dir,
                                             const LutFileFormat& format);

// Decodes a packet into attributes and images and, with a cache folder, writes the cache.
// 604 when the packet cannot be decoded, holds no image, or the cache cannot be built.
expected<LutFileContent> parse_lut_packet(const std::string& packet, const std::string& path,
                                          const std::string& cache_dir, const LutFileFormat& format);

// The whole read: the cache when it is valid, else the LUT file (602 when it cannot be opened,
// 604 when it is larger than kMaxLutFileBytes).
expected<LutFileContent> load_lut_file(const std::string& path, const std::string& cache_dir,
                                       const LutFileFormat& format);

}  // namespace tessaran::platform
