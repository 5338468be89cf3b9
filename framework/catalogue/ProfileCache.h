#pragma once
// The shape of the camera and film profile caches: GPU profile objects kept between frames,
// keyed by LUT file, colour space, option and command queue. A request either finds the object
// an earlier frame made or reads the LUT file and builds it, under the cache's one lock, so each
// file is read and converted once per key. Entries stay until clear(); so does the memory of a
// file that could not be had, until the file changes.
#include <CL/cl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/Environment.h"
#include "common/Fnv1a.h"
#include "common/Log.h"
#include "framework/states/StreamSpace.h"
#include "framework/catalogue/LutFile.h"
#include "framework/catalogue/LutPath.h"

namespace tessaran {

// H(path) + H(space id) + option + 10 x queue + 100000 x space type, modulo 2^64.
inline std::uint64_t profile_cache_key(void* command_queue, const std::string& path, const states::StreamSpace& space,
                                       int option) {
  return fnv1a_64(path) + fnv1a_64(space.id) + static_cast<std::uint64_t>(static_cast<std::int64_t>(option)) +
         10ull * reinterpret_cast<std::uintptr_t>(command_queue) +
         100000ull * static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(space.type)));
}

template <class Profile>
class ProfileCache {
 public:
  ProfileCache() = default;
  ProfileCache(const ProfileCache&) = delete;
  ProfileCache& operator=(const ProfileCache&) = delete;
  virtual ~ProfileCache() { clear(); }

  // Drops every entry and every remembered failure; objects handed out stay valid.
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    failed_.clear();
    refused_.clear();
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 protected:
  // Reads and builds one profile with the given cache folder (empty: no cache); null (after
  // logging) when the file cannot be had. GPU failures arrive as exceptions.
  using Loader = std::function<std::shared_ptr<Profile>(const std::string& cache_dir)>;

  // `label` is "Camera" or "Film" in the log lines.
  std::shared_ptr<Profile> get(const char* label, void* command_queue, const std::string& path,
                               const std::string& cache_dir, const states::StreamSpace& space, int option,
                               const Loader& load) {
    if (path.empty()) return nullptr;
    if (check_file_access(path, 0)) {
      log_error(true, " **********  %s Profile Cache error: file %s not found", label, path.c_str());
      return nullptr;
    }
    // A cache folder is "<LUT folder of the kind>/cache": what is cached there must come from
    // that LUT folder, whatever path a State names.
    if (!cache_dir.empty() && !platform::is_below(path, parent_folder(cache_dir))) {
      log_error(true, " **********  %s Profile Cache error: file %s lies outside %s", label, path.c_str(),
                parent_folder(cache_dir).c_str());
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    const std::uint64_t key = profile_cache_key(command_queue, path, space, option);
    if (const auto found = entries_.find(key); found != entries_.end()) return found->second.profile;
    // A GPU failure is not retried on every frame: it is remembered until the cache is cleared.
    if (failed_.count(key)) return nullptr;
    // Nor is a file that could not be read or built (it was logged then): the kernel chain asks
    // on every frame, and a large or damaged file would be read, and logged, each time. It is
    // tried again once it has changed; its stamp is taken before the read, so a file replaced
    // during the read counts as changed.
    const std::optional<platform::LutFileStamp> stamp = platform::lut_file_stamp(path);
    if (const auto refused = refused_.find(key); refused != refused_.end()) {
      if (stamp && *stamp == refused->second) return nullptr;
      refused_.erase(refused);
    }
    std::string usable_cache = cache_dir;
    if (!usable_cache.empty()) {
      if (const Error error = platform::check_lut_cache_folder(usable_cache)) {
        log_error(true, " **********  %s Profile Cache error: %s; %s is read without a cache", label,
                  error.message().c_str(), path.c_str());
        usable_cache.clear();
      }
    }
    std::shared_ptr<Profile> profile;
    try {
      profile = load(usable_cache);
    } catch (const std::exception& e) {
      log_error(true, " **********  %s Profile Cache error: %s", label, e.what());
      failed_.insert(key);
      return nullptr;
    }
    if (profile) {
      entries_.emplace(key, Entry{QueueHold(command_queue), profile});
    } else if (stamp) {
      refused_.emplace(key, *stamp);
    }
    return profile;
  }

 private:
  // Entries keep their queue alive: a released queue's handle could otherwise come back for a
  // new queue and find tables of another context.
  class QueueHold {
   public:
    explicit QueueHold(void* queue) : queue_(static_cast<cl_command_queue>(queue)) {
      if (queue_) clRetainCommandQueue(queue_);
    }
    QueueHold(QueueHold&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;
    ~QueueHold() {
      if (queue_) clReleaseCommandQueue(queue_);
    }

   private:
    cl_command_queue queue_;
  };

  struct Entry {
    QueueHold queue;
    std::shared_ptr<Profile> profile;  // destroyed first, then the queue is let go
  };

  static std::string parent_folder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  }

  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_set<std::uint64_t> failed_;
  std::unordered_map<std::uint64_t, platform::LutFileStamp> refused_;
};

}  // namespace tessaran
