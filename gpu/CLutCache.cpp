#include "gpu/CLutCache.h"

#include <CL/cl.h>

#include <algorithm>
#include <vector>

namespace tessaran {

CubeLutCache::CubeLutCache() = default;

CubeLutCache::~CubeLutCache() {
  std::lock_guard lock(mutex_);
  void* last = nullptr;
  for (auto& [key, table] : tables_) {
    table.reset();
    // One retain per queue (taken with its first entry).
    if (key.command_queue != last) {
      clReleaseCommandQueue(static_cast<cl_command_queue>(key.command_queue));
      last = key.command_queue;
    }
  }
}

const CubeLutDescriptor& CubeLutCache::placeholder() {
  static const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  static const CubeLutDescriptor descriptor{0, 1, 4, zeros};
  return descriptor;
}

std::size_t CubeLutCache::size() const {
  std::lock_guard lock(mutex_);
  return tables_.size();
}

std::shared_ptr<CLut> CubeLutCache::get(const CubeLutKey& key, const CubeLutDescriptor& descriptor) {
  std::lock_guard lock(mutex_);
  if (auto it = tables_.find(key); it != tables_.end()) return it->second;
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
  const bool queue_known = std::any_of(tables_.begin(), tables_.end(),
                                       [&](const auto& entry) { return entry.first.command_queue == key.command_queue; });
  if (!queue_known) clRetainCommandQueue(static_cast<cl_command_queue>(key.command_queue));
  tables_.emplace(key, table);
  return table;
}

}  // namespace tessaran
