#pragma once
// The process-wide cache of film and print-film profiles (framework/catalogue/ProfileCache.h).
#include <memory>
#include <string>

#include "framework/catalogue/film/FilmProfile.h"
#include "framework/catalogue/ProfileCache.h"

namespace tessaran {

class FilmProfileCache : public ProfileCache<FilmProfile> {
 public:
  // The film profile of the LUT file at `path` (its cache files in `cache_dir`) with 3D tables,
  // for the colour space, option and queue; null when the path is empty or no profile can be
  // had (logged).
  std::shared_ptr<FilmProfile> get(void* command_queue, const std::string& path, const std::string& cache_dir,
                                   const states::StreamSpace& space, int option);
};

FilmProfileCache& film_profile_cache_instance();

}  // namespace tessaran
