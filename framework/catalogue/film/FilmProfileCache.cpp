/*
 * Supplies film profiles through the shared profile cache. get hands the generic cache a loader
 * that reads the LUT file, builds a FilmProfile with 3D tables on the given queue and fills its
 * slots. Any read or table failure inside the loader is logged and turned into a null profile
 * rather than an error.
 */
#include "framework/catalogue/film/FilmProfileCache.h"

namespace tessaran {

std::shared_ptr<FilmProfile> FilmProfileCache::get(void* command_queue, const std::string& path,
                                                   const std::string& cache_dir, const states::StreamSpace& space,
                                                   int option) {
  // Receives the cache folder that the generic cache passes in and loads with it in place of
  // cache_dir.
  const auto load = [&](const std::string& usable_cache) -> std::shared_ptr<FilmProfile> {
    expected<platform::MLutXmpData> record = platform::load_mlut_xmp(path, usable_cache);
    if (!record) {
      log_error(true, " **********  Film Profile Cache error: %s", record.error().message().c_str());
      return nullptr;
    }
    log_info(" **********  Film Profile Cache load: %s: %s from cache dir: %s", record->profile_name().c_str(),
             path.c_str(), usable_cache.c_str());
    auto profile = std::make_shared<FilmProfile>(command_queue, CLut::lut_3d, space, option, false);
    // A profile whose tables fail is dropped whole, so the cache never holds a partly filled one.
    if (Error error = profile->make_clut_transforms(*record)) {
      log_error(true, " **********  Film Profile Cache error: %s", error.message().c_str());
      return nullptr;
    }
    return profile;
  };
  return ProfileCache::get("Film", command_queue, path, cache_dir, space, option, load);
}

FilmProfileCache& film_profile_cache_instance() {
  // Never destroyed: hosts may unload the module after the OpenCL runtime is gone.
  static FilmProfileCache* cache = new FilmProfileCache();
  return *cache;
}

}  // namespace tessaran
