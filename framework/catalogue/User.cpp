/*
 * Derives the container path from the user's local folder and opens the profile stores on it.
 * impl::UserHolder fixes root + "/tessaran/" + name once at construction and tries to create that
 * folder; the public UserHolder shares the impl and keeps the store flags; User then builds the
 * camera, film and print stores with those flags, and its LUT and cache folder getters all build
 * on that one path.
 */
#include "framework/catalogue/User.h"

#include "common/Environment.h"
#include "common/Log.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/film/ProfileStorage.h"

namespace tessaran::platform {

namespace impl {
UserHolder::UserHolder(std::string container_name) : name_(std::move(container_name)) {
  std::string root = user_local_directory();
  if (root.empty()) {
    log_error(true, " **** UserWin container storage for %s: no user folder (TESSARAN_USER_LOCAL, XDG_DATA_HOME "
              "and HOME are unset); profile stores and the GPU program cache are disabled", name_.c_str());
    return;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  path_ = root + "/tessaran/" + name_;
  // A failure to create the folder is only logged: path_ stays set.
  if (Error error = make_directories(path_)) {
    log_error(true, "UserWin container storage %s could not be created: %s", path_.c_str(), error.message().c_str());
  }
}
}  // namespace impl

UserHolder::UserHolder(const std::string& container_name, std::uint32_t flags)
    : flags_(flags), impl_(std::make_shared<impl::UserHolder>(container_name)) {}

std::string UserHolder::container_name() const { return impl_->container_name(); }
std::string UserHolder::container_path() const { return impl_->container_path(); }

// Both film stores take the same read-only flag; the camera store has its own.
void User::make_storages() {
  const std::string root = container_path();
  camera_storage_ = std::make_shared<camera::ProfileStorage>(root, camera_store_read_only());
  film_storage_ = std::make_shared<film::ProfileStorage>(root, film_stores_read_only());
  print_storage_ = std::make_shared<print::ProfileStorage>(root, film_stores_read_only());
}

User::User(const std::string& container_name, std::uint32_t flags) : UserHolder(container_name, flags) {
  // The stores are made in the body, after the base has fixed the container path they are opened
  // on.
  make_storages();
}

std::string User::camera_luts_dir(bool relative) const {
  // With an empty container path the absolute forms become the same strings as the relative ones.
  return relative ? std::string("/LUTs/camera") : container_path() + "/LUTs/camera";
}
std::string User::camera_cache_dir() const { return container_path() + "/LUTs/camera/cache"; }
std::string User::film_luts_dir(bool relative) const {
  return relative ? std::string("/LUTs/film") : container_path() + "/LUTs/film";
}
std::string User::film_cache_dir() const { return container_path() + "/LUTs/film/cache"; }
std::string User::print_luts_dir(bool relative) const {
  return relative ? std::string("/LUTs/print") : container_path() + "/LUTs/print";
}
std::string User::print_cache_dir() const { return container_path() + "/LUTs/print/cache"; }

}  // namespace tessaran::platform
