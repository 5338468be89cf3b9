#pragma once
// The process-wide camera and film profile caches keep entries and remembered failures for the
// life of the process, filed by path: a test that asks them for profiles empties them when it
// ends, and a test that counts their entries or failures empties them when it starts.
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"

namespace tessaran::test {

inline void empty_profile_caches() {
  film_profile_cache_instance().clear();
  camera_profile_cache_instance().clear();
}

// Empties both caches when it goes out of scope.
class ProfileCachesEmptiedAfter {
 public:
  ProfileCachesEmptiedAfter() = default;
  ~ProfileCachesEmptiedAfter() { empty_profile_caches(); }
  ProfileCachesEmptiedAfter(const ProfileCachesEmptiedAfter&) = delete;
  ProfileCachesEmptiedAfter& operator=(const ProfileCachesEmptiedAfter&) = delete;
};

}  // namespace tessaran::test
