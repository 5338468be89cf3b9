#pragma once
// Camera profile LUT files: an XMP packet with the profile's attributes and one encoded square
// LUT image, read into a CLutXmpData and cached in the camera cache folder (LutFile.h).
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.h"
#include "framework/catalogue/XmpPacket.h"

namespace tessaran::platform {

struct CLutXmpData {
  std::string path;       // the LUT file; its hash names the cache files
  std::string cache_dir;  // empty: no cache
  XmpAttributes attributes;
  std::vector<std::uint8_t> lut;  // the encoded LUT image, as the packet carried it
};

// 602 when the file cannot be opened, 604 when its packet cannot be decoded, holds no image or
// its cache cannot be built.
expected<CLutXmpData> load_clut_xmp(const std::string& path, const std::string& cache_dir);
expected<CLutXmpData> parse_clut_xmp(const std::string& packet, const std::string& path, const std::string& cache_dir);

std::string clut_cache_name(const CLutXmpData& record);
std::string meta_path(const CLutXmpData& record);
std::string clut_path(const CLutXmpData& record);

}  // namespace tessaran::platform
