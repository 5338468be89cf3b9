/*
 * Lends textures and buffers from an idle list and takes them back through the shared_ptr deleter
 * instead of freeing them. A lend takes the newest idle entry with the same queue and exact
 * description or length, else makes one.
 */
#include "framework/WorkingPool.h"

#include <utility>

namespace tessaran {

std::shared_ptr<TextureHolder> WorkingPool::lend(void* queue, const TextureDesc& desc) {
  // The newest first: the most likely to be in the cache still.
  auto entry = idle_.take(
      [&](const IdleDeviceObjects::Entry& e) { return e.texture && e.queue == queue && e.texture->get_desc() == desc; },
      true);
  std::shared_ptr<TextureHolder> texture = entry ? std::move(entry.texture) : TextureHolder::Make(queue, desc);
  TextureHolder* raw = texture.get();
  // The returned pointer only aliases raw; the lambda owns the holder, and the last dropped copy
  // hands it to keep under the current limit.
  return std::shared_ptr<TextureHolder>(raw, [this, texture = std::move(texture), queue](TextureHolder*) mutable {
    idle_.keep({std::move(texture), nullptr, queue}, idle_limit_.load());
  });
}

std::shared_ptr<MemoryHolder> WorkingPool::lend_buffer(void* queue, std::size_t length) {
  auto entry = idle_.take(
      [&](const IdleDeviceObjects::Entry& e) { return e.buffer && e.queue == queue && e.buffer->get_length() == length; },
      true);
  std::shared_ptr<MemoryHolder> buffer = entry ? std::move(entry.buffer) : MemoryHolder::Make(queue, nullptr, length, 8);
  MemoryHolder* raw = buffer.get();
  return std::shared_ptr<MemoryHolder>(raw, [this, buffer = std::move(buffer), queue](MemoryHolder*) mutable {
    idle_.keep({nullptr, std::move(buffer), queue}, idle_limit_.load());
  });
}

void WorkingPool::set_idle_limit(std::size_t bytes) {
  idle_limit_ = bytes;
  // Trims at once, so lowering the limit frees idle memory now.
  idle_.trim_to(bytes);
}

WorkingPool& working_pool() {
  // Never deleted, so no destructor runs at exit.
  static WorkingPool& pool = *new WorkingPool;
  return pool;
}

}  // namespace tessaran
