#pragma once
// The process-wide cache of cube tables made from colour-space records: one GPU table per
// OpenCL context and device and record key, made on first request. Tables of the contexts used
// most recently are kept; a host that makes a context per render does not fill the memory.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "gpu/CLut.h"

namespace tessaran {

// What a cube table is made from: a table descriptor of a colour-space record.
struct CubeLutDescriptor {
  std::uint32_t enabled = 0;
  std::uint32_t size = 1;
  std::uint32_t channels = 4;
  const float* data = nullptr;
};

// The fields of a colour-space record that tell its tables apart. Exact, so two different
// records never share a table; records that differ only elsewhere (matrices, other curve
// parameters, the table data) share one entry per queue.
struct CubeLutKey {
  void* command_queue = nullptr;
  std::string id;
  std::int32_t direction = 0;
  std::uint32_t expandable = 0;
  std::uint32_t log_enabled = 0;
  std::uint32_t gamma_enabled = 0;
  std::int32_t type = 0;
  std::uint64_t log_base = 0;    // log.base x 100, truncated
  std::uint64_t gamma_base = 0;  // gamma.base x 100, truncated

  auto tie() const {
    return std::tie(command_queue, id, direction, expandable, log_enabled, gamma_enabled, type, log_base, gamma_base);
  }
  friend bool operator<(const CubeLutKey& a, const CubeLutKey& b) { return a.tie() < b.tie(); }
};

class CubeLutCache {
 public:
  CubeLutCache();
  ~CubeLutCache();
  CubeLutCache(const CubeLutCache&) = delete;
  CubeLutCache& operator=(const CubeLutCache&) = delete;

  // Contexts (with their device) whose tables are kept at once.
  static constexpr std::size_t kMaxContexts = 4;

  // The table stored under the key, or a new one loaded from the descriptor (a failed load
  // returns null and stores nothing). Every queue of one context and device shares the tables
  // (images belong to the context). The first queue seen of a context is retained while its
  // tables live, so a released handle can never be handed out again and find a stale table;
  // the least recently used context's tables and queue are released when a fifth comes.
  std::shared_ptr<CLut> get(const CubeLutKey& key, const CubeLutDescriptor& descriptor);

  // The descriptor used when a record has no table for the direction: one entry of zeros.
  static const CubeLutDescriptor& placeholder();

  std::size_t size() const;

 private:
  struct Group {
    void* queue = nullptr;  // retained; the key of the group's tables
    std::uint64_t last_use = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::pair<void*, void*>, Group> groups_;  // (context, device)
  std::map<CubeLutKey, std::shared_ptr<CLut>> tables_;
  std::uint64_t uses_ = 0;
};

// The cube table of a colour-space record for a direction (0 forward, 1 inverse). Space is the
// colour-space record: type, expandable, transform_func.cs_params.{log,gamma}.{enabled,base},
// transform_lut.{forward,inverse}.{enabled,size,channels,data} and id.
template <typename Space>
std::shared_ptr<CLut> get_cube_lut(CubeLutCache& cache, void* command_queue, const Space& space, int direction) {
  CubeLutDescriptor descriptor = CubeLutCache::placeholder();
  const auto& lut = space.transform_lut;
  if (direction == 1 && lut.inverse.enabled != 0) {
    descriptor = {static_cast<std::uint32_t>(lut.inverse.enabled), static_cast<std::uint32_t>(lut.inverse.size),
                  static_cast<std::uint32_t>(lut.inverse.channels), reinterpret_cast<const float*>(lut.inverse.data)};
  } else if (direction == 0 && lut.forward.enabled != 0) {
    descriptor = {static_cast<std::uint32_t>(lut.forward.enabled), static_cast<std::uint32_t>(lut.forward.size),
                  static_cast<std::uint32_t>(lut.forward.channels), reinterpret_cast<const float*>(lut.forward.data)};
  }
  const auto& params = space.transform_func.cs_params;
  CubeLutKey key;
  key.command_queue = command_queue;
  key.id = space.id;
  key.direction = direction;
  key.expandable = static_cast<std::uint32_t>(space.expandable);
  key.log_enabled = static_cast<std::uint32_t>(params.log.enabled);
  key.gamma_enabled = static_cast<std::uint32_t>(params.gamma.enabled);
  key.type = static_cast<std::int32_t>(space.type);
  key.log_base = static_cast<std::uint64_t>(static_cast<float>(params.log.base * 100.0f));
  key.gamma_base = static_cast<std::uint64_t>(static_cast<float>(params.gamma.base * 100.0f));
  return cache.get(key, descriptor);
}

}  // namespace tessaran
