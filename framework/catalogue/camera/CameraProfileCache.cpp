/*
 * Gives the camera profile cache a loader and leaves lookup, keying and storage to
 * ProfileCache::get. The loader reads the LUT file, creates a CameraProfile that does not wait for
 * completion, and builds its 3D table. Either failure is logged and yields null instead of a
 * profile.
 */
#include "framework/catalogue/camera/CameraProfileCache.h"

namespace tessaran {

std::shared_ptr<CameraProfile> CameraProfileCache::get(void* command_queue, const std::string& path,
                                                       const std::string& cache_dir, const states::StreamSpace& space,
                                                       int option) {
  // usable_cache is the cache folder that ProfileCache::get hands to the loader, not necessarily
  // the cache_dir given here.
  const auto load = [&](const std::string& usable_cache) -> std::shared_ptr<CameraProfile> {
    expected<platform::CLutXmpData> record = platform::load_clut_xmp(path, usable_cache);
    if (!record) {
      log_error(true, " **********  Camera Profile Cache error: %s", record.error().message().c_str());
      return nullptr;
    }
    auto profile = std::make_shared<CameraProfile>(command_queue, space, option, false);
    // The profile is dropped when its table cannot be built, so a profile returned from here
    // always has a table.
    if (Error error = make_clut_transform(*profile, *record)) {
      log_error(true, " **********  Camera Profile Cache error: %s", error.message().c_str());
      return nullptr;
    }
    return profile;
  };
  return ProfileCache::get("Camera", command_queue, path, cache_dir, space, option, load);
}

CameraProfileCache& camera_profile_cache_instance() {
  // Never destroyed: hosts may unload the module after the OpenCL runtime is gone.
  static CameraProfileCache* cache = new CameraProfileCache();
  return *cache;
}

}  // namespace tessaran
