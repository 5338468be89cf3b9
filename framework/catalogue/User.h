#pragma once
// The per-user storage container: the folder where the profile databases, the LUT folders and
// the cache of compiled GPU programs live, below the user's data folder (root + "/tessaran/" +
// container name). One per process, made by the plug-in factory and shared by every context
// and instance.
#include <cstdint>
#include <memory>
#include <string>

namespace tessaran::platform {

namespace film {
class ProfileStorage;
}
namespace print {
class ProfileStorage;
}
namespace camera {
class ProfileStorage;
}

namespace impl {
// The platform part: name, root and path of the container.
class UserHolder {
 public:
  explicit UserHolder(std::string container_name);
  const std::string& container_name() const { return name_; }
  const std::string& container_path() const { return path_; }

 private:
  std::string name_;
  std::string path_;
};
}  // namespace impl

class UserHolder : public std::enable_shared_from_this<UserHolder> {
 public:
  // Store flags: film and print-film stores read-only, camera store read-only.
  static constexpr std::uint32_t kFilmStoresReadOnly = 4;
  static constexpr std::uint32_t kCameraStoreReadOnly = 8;

  UserHolder(const std::string& container_name, std::uint32_t flags);
  virtual ~UserHolder() = default;

  virtual std::string container_name() const;
  // Empty when no root folder exists (no TESSARAN_USER_LOCAL, XDG_DATA_HOME or HOME).
  virtual std::string container_path() const;

  std::uint32_t flags() const { return flags_; }
  bool film_stores_read_only() const { return (flags_ & kFilmStoresReadOnly) != 0; }
  bool camera_store_read_only() const { return (flags_ & kCameraStoreReadOnly) != 0; }
  // False without a container folder: the profile stores and the disk cache of GPU programs
  // are then switched off rather than written below the filesystem root.
  bool stores_enabled() const { return !impl_->container_path().empty(); }

 private:
  std::uint32_t flags_;
  std::shared_ptr<impl::UserHolder> impl_;
};

class User : public UserHolder {
 public:
  User(const std::string& container_name, std::uint32_t flags);

  // "/LUTs/camera" when relative, else the container path followed by it; likewise below.
  virtual std::string camera_luts_dir(bool relative) const;
  virtual std::string camera_cache_dir() const;
  virtual std::string film_luts_dir(bool relative) const;
  virtual std::string film_cache_dir() const;
  virtual std::string print_luts_dir(bool relative) const;
  virtual std::string print_cache_dir() const;

  // Never null once the container is built.
  const std::shared_ptr<camera::ProfileStorage>& camera_storage() const { return camera_storage_; }
  const std::shared_ptr<film::ProfileStorage>& film_storage() const { return film_storage_; }
  const std::shared_ptr<print::ProfileStorage>& print_storage() const { return print_storage_; }

 private:
  // The camera store first, then the film and print-film stores, each read-only as the flags
  // say. Without a container folder the stores open nothing and list nothing.
  void make_storages();

  std::shared_ptr<film::ProfileStorage> film_storage_;
  std::shared_ptr<print::ProfileStorage> print_storage_;
  std::shared_ptr<camera::ProfileStorage> camera_storage_;
};

}  // namespace tessaran::platform
