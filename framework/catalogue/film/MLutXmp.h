#pragma once
// Film and print-film profile LUT files: the twin of the camera reader (framework/catalogue/camera/CLutXmp.h)
// with up to three encoded LUT images (under-exposed, normal, over-exposed), cached in the film
// or print cache folder (LutFile.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "framework/catalogue/XmpPacket.h"

namespace tessaran::platform {

struct MLutXmpData {
  std::string path;
  std::string cache_dir;
  XmpAttributes attributes;
  std::vector<std::vector<std::uint8_t>> luts;  // in the order of their payload items

  // A copy of "Xmp.Tessaran.mlutAttributes.undo[1]/rdf:" + name, or null.
  std::unique_ptr<Exiv2::Value> get_attribute(const std::string& name) const;
  // "nsexpandBlendingMode" as an integer; 0 when absent.
  std::int32_t expand_blending_mode() const;
  // "nsexpandImpact" as a float; 1.0 when absent.
  float expand_impact() const;
  // "nscaption"; empty when absent.
  std::string caption() const;
  // "nsid", else the caption, else the file name without its extension, else "".
  std::string profile_name() const;
};

inline constexpr const char* kMLutAttributePrefix = "Xmp.Tessaran.mlutAttributes.undo[1]/rdf:";

// 602 when the file cannot be opened, 604 when its packet cannot be decoded, holds no image or
// its cache cannot be built. Without a cache folder nothing is cached.
expected<MLutXmpData> load_mlut_xmp(const std::string& path, const std::string& cache_dir);
expected<MLutXmpData> load_mlut_xmp(const std::string& path);
expected<MLutXmpData> parse_mlut_xmp(const std::string& packet, const std::string& path, const std::string& cache_dir);

std::string mlut_cache_name(const MLutXmpData& record);
std::string meta_path(const MLutXmpData& record);
std::string mlut_image_path(const MLutXmpData& record, std::size_t index);

}  // namespace tessaran::platform
