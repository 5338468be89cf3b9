#pragma once
// The process-wide cache of camera profiles (framework/catalogue/ProfileCache.h).
#include <memory>
#include <string>

#include "framework/catalogue/camera/CameraProfile.h"
#include "framework/catalogue/ProfileCache.h"

namespace tessaran {

class CameraProfileCache : public ProfileCache<CameraProfile> {
 public:
  static std::uint64_t make_key(void* command_queue, const std::string& path, const states::StreamSpace& space,
                                int option) {
    return profile_cache_key(command_queue, path, space, option);
  }

  // The camera profile of the LUT file at `path` (its cache files in `cache_dir`) for the colour
  // space, option and queue; null when the path is empty or no profile can be had (logged).
  std::shared_ptr<CameraProfile> get(void* command_queue, const std::string& path, const std::string& cache_dir,
                                     const states::StreamSpace& space, int option);
};

CameraProfileCache& camera_profile_cache_instance();

}  // namespace tessaran
