/*
 * Keeps GPU cube tables keyed by record fields and grouped by OpenCL context and device, all
 * behind one mutex. get maps the asking queue to its context and device, then finds or opens that
 * group, evicting the least recently used group once kMaxContexts exist. It rewrites the key to
 * the group's retained queue and returns the stored table, or loads a new one from the descriptor
 * after widening three-channel data to RGBA. The destructor drops the tables and releases every
 * group's retained queue.
 */
#include "gpu/CLutCache.h"

#include <CL/cl.h>

#include <algorithm>
#include <vector>

namespace tessaran {

CubeLutCache::CubeLutCache() = default;

CubeLutCache::~CubeLutCache() {
  std::lock_guard lock(mutex_);
  tables_.clear();
  for (auto& [context, group] : groups_) clReleaseCommandQueue(static_cast<cl_command_queue>(group.queue));
}

const CubeLutDescriptor& CubeLutCache::placeholder() {
  static const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Fields in order enabled, size, channels, data: disabled, one entry, four zero floats; both are
  // static, so the data pointer stays valid for the whole process.
  static const CubeLutDescriptor descriptor{0, 1, 4, zeros};
  return descriptor;
}

std::size_t CubeLutCache::size() const {
  std::lock_guard lock(mutex_);
  return tables_.size();
}

std::shared_ptr<CLut> CubeLutCache::get(const CubeLutKey& asked, const CubeLutDescriptor& descriptor) {
  cl_context context = nullptr;
  cl_device_id device = nullptr;
  const auto queue = static_cast<cl_command_queue>(asked.command_queue);
  // A null queue, or one whose context or device cannot be read, yields null before the lock is
  // taken and leaves every group untouched.
  if (!queue || clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr) != CL_SUCCESS ||
      clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr) != CL_SUCCESS) {
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  const std::pair<void*, void*> where{context, device};
  auto group = groups_.find(where);
  if (group == groups_.end()) {
    if (groups_.size() >= kMaxContexts) {
      // Tables still held by a chain stay alive with it; only the cache lets go.
      auto oldest = std::min_element(groups_.begin(), groups_.end(), [](const auto& a, const auto& b) {
        return a.second.last_use < b.second.last_use;
      });
      std::erase_if(tables_, [&](const auto& entry) { return entry.first.command_queue == oldest->second.queue; });
      clReleaseCommandQueue(static_cast<cl_command_queue>(oldest->second.queue));
      groups_.erase(oldest);
    }
    clRetainCommandQueue(queue);
    group = groups_.emplace(where, Group{queue, 0}).first;
  }
  // uses_ only grows, so the group with the smallest last_use is the least recently used one.
  group->second.last_use = ++uses_;
  // Stored under, and made on, the group's own retained queue: the asking one may go.
  CubeLutKey key = asked;
  key.command_queue = group->second.queue;
  if (auto it = tables_.find(key); it != tables_.end()) return it->second;
  // Lookup comes first, so a stored table is returned whatever descriptor comes with it; only a
  // new build checks data, size and channel count.
  if (descriptor.data == nullptr || descriptor.size == 0) return nullptr;
  if (descriptor.channels != 3 && descriptor.channels != 4) return nullptr;
  auto table = std::make_shared<CLutCubeInput>(key.command_queue);
  const float* data = descriptor.data;
  std::vector<float> expanded;
  if (descriptor.channels == 3) {
    // Textures are RGBA: give a three-channel table an opaque alpha.
    const std::size_t entries = static_cast<std::size_t>(descriptor.size) * descriptor.size * descriptor.size;
    expanded.resize(entries * 4);
    for (std::size_t i = 0; i < entries; ++i) {
      for (int c = 0; c < 3; ++c) expanded[i * 4 + c] = data[i * 3 + c];
      expanded[i * 4 + 3] = 1.0f;
    }
    data = expanded.data();
  }
  if (Error error = table->load_from_data(static_cast<const void*>(data), descriptor.size)) {
    return nullptr;
  }
  // Stored only after a successful load, so a failed load is tried again on the next request.
  tables_.emplace(key, table);
  return table;
}

}  // namespace tessaran
