#include "framework/GrainTextures.h"

#include <CL/cl.h>

#include <algorithm>

namespace tessaran {

namespace {

void release_queue(void* queue) { clReleaseCommandQueue(static_cast<cl_command_queue>(queue)); }

}  // namespace

GrainTexturePool::~GrainTexturePool() { stop(); }

void GrainTexturePool::stop() {
  std::thread reaper;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    reaper.swap(reaper_);
  }
  wake_.notify_all();
  if (reaper.joinable()) reaper.join();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = false;
  }
  clear();
}

std::shared_ptr<TextureHolder> GrainTexturePool::take(void* queue, const TextureDesc& desc, GrainTextureRole role) {
  std::shared_ptr<TextureHolder> texture;
  std::vector<Idle> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->role == role && it->texture && it->queue == queue && it->texture->get_desc() == desc) {
        texture = std::move(it->texture);
        idle_.erase(it);
        break;
      }
    }
    if (!texture) {
      // A new size in this role: the idle ones of the old size would only wait for their expiry.
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->role == role && it->texture && !(it->texture->get_desc() == desc)) {
          retired.push_back(std::move(*it));
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  release(retired);
  if (!texture) return TextureHolder::Make(queue, desc);
  release_queue(queue);
  return texture;
}

void GrainTexturePool::give_back(std::shared_ptr<TextureHolder> texture, GrainTextureRole role) {
  if (!texture) return;
  void* queue = texture->get_command_queue();
  keep_idle(Idle{std::move(texture), nullptr, queue, role, {}});
}

std::shared_ptr<MemoryHolder> GrainTexturePool::take_buffer(void* queue, std::size_t length, GrainTextureRole role) {
  std::shared_ptr<MemoryHolder> buffer;
  std::vector<Idle> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->role == role && it->buffer && it->queue == queue && it->buffer->get_length() == length) {
        buffer = std::move(it->buffer);
        idle_.erase(it);
        break;
      }
    }
    if (!buffer) {
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (it->role == role && it->buffer && it->buffer->get_length() != length) {
          retired.push_back(std::move(*it));
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  release(retired);
  if (!buffer) return MemoryHolder::Make(queue, nullptr, length, 8);
  release_queue(queue);
  return buffer;
}

void GrainTexturePool::give_back(void* queue, std::shared_ptr<MemoryHolder> buffer, GrainTextureRole role) {
  if (!buffer) return;
  keep_idle(Idle{nullptr, std::move(buffer), queue, role, {}});
}

std::shared_ptr<MemoryHolder> GrainTexturePool::lend_buffer(void* queue, std::size_t length, GrainTextureRole role) {
  auto buffer = take_buffer(queue, length, role);
  MemoryHolder* raw = buffer.get();
  return std::shared_ptr<MemoryHolder>(raw, [this, buffer = std::move(buffer), queue, role](MemoryHolder*) mutable {
    give_back(queue, std::move(buffer), role);
  });
}

void GrainTexturePool::keep_idle(Idle idle) {
  std::vector<Idle> retired;
  const GrainTextureRole role = idle.role;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return;
    if (clRetainCommandQueue(static_cast<cl_command_queue>(idle.queue)) != CL_SUCCESS) return;
    idle.expiry = Clock::now() + idle_time_;
    idle_.push_back(std::move(idle));
    const auto in_role = [role](const Idle& entry) { return entry.role == role; };
    if (static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), in_role)) > kMaxIdle) {
      const auto oldest = std::find_if(idle_.begin(), idle_.end(), in_role);
      retired.push_back(std::move(*oldest));
      idle_.erase(oldest);
    }
    if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
  }
  wake_.notify_all();
  release(retired);
}

std::shared_ptr<TextureHolder> GrainTexturePool::lend(void* queue, const TextureDesc& desc, GrainTextureRole role) {
  auto texture = take(queue, desc, role);
  TextureHolder* raw = texture.get();
  return std::shared_ptr<TextureHolder>(
      raw, [this, texture = std::move(texture), role](TextureHolder*) mutable { give_back(std::move(texture), role); });
}

void GrainTexturePool::set_idle_time(std::chrono::milliseconds idle_time) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto shift = idle_time - idle_time_;
    idle_time_ = idle_time;
    for (auto& idle : idle_) idle.expiry += shift;
  }
  wake_.notify_all();
}

std::size_t GrainTexturePool::idle_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_.size();
}

std::size_t GrainTexturePool::idle_bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::size_t bytes = 0;
  for (const auto& idle : idle_) bytes += idle.length();
  return bytes;
}

void GrainTexturePool::clear() {
  std::vector<Idle> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    retired.swap(idle_);
  }
  release(retired);
}

void GrainTexturePool::reap() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (idle_.empty()) {
      wake_.wait(hold);
      continue;
    }
    const auto now = Clock::now();
    std::vector<Idle> retired;
    auto next = Clock::time_point::max();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (it->expiry <= now) {
        retired.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        next = std::min(next, it->expiry);
        ++it;
      }
    }
    if (!retired.empty()) {
      hold.unlock();
      release(retired);
      hold.lock();
      continue;
    }
    wake_.wait_until(hold, next);
  }
}

void GrainTexturePool::release(std::vector<Idle>& retired) {
  for (auto& idle : retired) {
    idle.texture.reset();
    idle.buffer.reset();
    release_queue(idle.queue);
  }
  retired.clear();
}

TextureDesc softened_frame_desc(const TextureDesc& destination) {
  TextureDesc desc = destination;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  return desc;
}

GrainTexturePool& grain_texture_pool() {
  static GrainTexturePool& pool = *new GrainTexturePool;
  return pool;
}

}  // namespace tessaran
