/*
 * Keeps idle grain textures and buffers in one list of idle device objects, tagged by role, so
 * that a stage reuses one of the same queue and description or length instead of making a new one.
 * take and take_buffer reuse a match or make one, and give_back returns an object to the list.
 * lend and lend_buffer wrap a taken object in a shared pointer whose deleter gives it back once
 * the last holder drops it.
 */
#include "framework/GrainTextures.h"

#include <limits>
#include <utility>

namespace tessaran {

namespace {

using Entry = IdleDeviceObjects::Entry;

int tag_of(GrainTextureRole role) { return static_cast<int>(role); }

}  // namespace

std::shared_ptr<TextureHolder> GrainTexturePool::take(void* queue, const TextureDesc& desc, GrainTextureRole role) {
  const int tag = tag_of(role);
  // A new size in this role: the idle ones of the old size would only wait for their expiry.
  auto entry = idle_.take(
      [&](const Entry& e) { return e.tag == tag && e.texture && e.queue == queue && e.texture->get_desc() == desc; },
      false, [&](const Entry& e) { return e.tag == tag && e.texture && !(e.texture->get_desc() == desc); });
  return entry ? std::move(entry.texture) : TextureHolder::Make(queue, desc);
}

void GrainTexturePool::give_back(std::shared_ptr<TextureHolder> texture, GrainTextureRole role) {
  if (!texture) return;
  void* queue = texture->get_command_queue();
  idle_.keep({std::move(texture), nullptr, queue, tag_of(role)}, std::numeric_limits<std::size_t>::max(), kMaxIdle);
}

std::shared_ptr<MemoryHolder> GrainTexturePool::take_buffer(void* queue, std::size_t length, GrainTextureRole role) {
  const int tag = tag_of(role);
  auto entry = idle_.take(
      [&](const Entry& e) { return e.tag == tag && e.buffer && e.queue == queue && e.buffer->get_length() == length; },
      false, [&](const Entry& e) { return e.tag == tag && e.buffer && e.buffer->get_length() != length; });
  return entry ? std::move(entry.buffer) : MemoryHolder::Make(queue, nullptr, length, 8);
}

void GrainTexturePool::give_back(void* queue, std::shared_ptr<MemoryHolder> buffer, GrainTextureRole role) {
  if (!buffer) return;
  idle_.keep({nullptr, std::move(buffer), queue, tag_of(role)}, std::numeric_limits<std::size_t>::max(), kMaxIdle);
}

std::shared_ptr<MemoryHolder> GrainTexturePool::lend_buffer(void* queue, std::size_t length, GrainTextureRole role) {
  auto buffer = take_buffer(queue, length, role);
  MemoryHolder* raw = buffer.get();
  // The returned pointer does not own raw: the captured buffer keeps it alive, and when the last
  // copy goes the deleter hands it back to this pool under the same queue and role.
  return std::shared_ptr<MemoryHolder>(raw, [this, buffer = std::move(buffer), queue, role](MemoryHolder*) mutable {
    give_back(queue, std::move(buffer), role);
  });
}

std::shared_ptr<TextureHolder> GrainTexturePool::lend(void* queue, const TextureDesc& desc, GrainTextureRole role) {
  auto texture = take(queue, desc, role);
  TextureHolder* raw = texture.get();
  return std::shared_ptr<TextureHolder>(
      raw, [this, texture = std::move(texture), role](TextureHolder*) mutable { give_back(std::move(texture), role); });
}

TextureDesc softened_frame_desc(const TextureDesc& destination) {
  TextureDesc desc = destination;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  return desc;
}

GrainTexturePool& grain_texture_pool() {
  // Allocated with new and never deleted, so a lent object whose holder is dropped late still has
  // a pool to return to.
  static GrainTexturePool& pool = *new GrainTexturePool;
  return pool;
}

}  // namespace tessaran
