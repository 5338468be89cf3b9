#include "framework/WorkingPool.h"

#include <CL/cl.h>

#include <algorithm>
#include <utility>

namespace tessaran {

namespace {

void release_queue(void* queue) { clReleaseCommandQueue(static_cast<cl_command_queue>(queue)); }

}  // namespace

WorkingPool::~WorkingPool() { stop(); }

void WorkingPool::stop() {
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

std::shared_ptr<TextureHolder> WorkingPool::lend(void* queue, const TextureDesc& desc) {
  std::shared_ptr<TextureHolder> texture;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The newest first: the most likely to be in the cache still.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->texture && it->queue == queue && it->texture->get_desc() == desc) {
        texture = std::move(it->texture);
        idle_.erase(std::next(it).base());
        break;
      }
    }
  }
  if (texture)
    release_queue(queue);
  else
    texture = TextureHolder::Make(queue, desc);
  TextureHolder* raw = texture.get();
  return std::shared_ptr<TextureHolder>(raw, [this, texture = std::move(texture), queue](TextureHolder*) mutable {
    const std::size_t length = texture->get_length();
    keep_idle(Idle{std::move(texture), nullptr, queue, length, {}});
  });
}

std::shared_ptr<MemoryHolder> WorkingPool::lend_buffer(void* queue, std::size_t length) {
  std::shared_ptr<MemoryHolder> buffer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->buffer && it->queue == queue && it->buffer->get_length() == length) {
        buffer = std::move(it->buffer);
        idle_.erase(std::next(it).base());
        break;
      }
    }
  }
  if (buffer)
    release_queue(queue);
  else
    buffer = MemoryHolder::Make(queue, nullptr, length, 8);
  MemoryHolder* raw = buffer.get();
  return std::shared_ptr<MemoryHolder>(raw, [this, buffer = std::move(buffer), queue, length](MemoryHolder*) mutable {
    keep_idle(Idle{nullptr, std::move(buffer), queue, length, {}});
  });
}

void WorkingPool::keep_idle(Idle idle) {
  bool kept = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t bytes = 0;
    for (const auto& entry : idle_) bytes += entry.length;
    // Beyond the limit what comes back is released, not what is kept: a frame gives back more
    // than the limit holds, and releasing the oldest would let each stage push out the memory
    // the next one (or the next frame) is about to ask for, so none would ever be lent again.
    if (!stopping_ && bytes + idle.length <= idle_limit_ &&
        clRetainCommandQueue(static_cast<cl_command_queue>(idle.queue)) == CL_SUCCESS) {
      idle.expiry = Clock::now() + idle_time_;
      idle_.push_back(std::move(idle));
      kept = true;
      if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
    }
  }
  // Not kept: released here (outside the lock), with no queue reference taken.
  if (kept) wake_.notify_all();
}

void WorkingPool::set_idle_time(std::chrono::milliseconds idle_time) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto shift = idle_time - idle_time_;
    idle_time_ = idle_time;
    for (auto& idle : idle_) idle.expiry += shift;
  }
  wake_.notify_all();
}

void WorkingPool::set_idle_limit(std::size_t bytes) {
  std::vector<Idle> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    idle_limit_ = bytes;
    std::size_t total = 0;
    for (const auto& entry : idle_) total += entry.length;
    auto oldest = idle_.begin();
    while (total > idle_limit_ && oldest != idle_.end()) {
      total -= oldest->length;
      retired.push_back(std::move(*oldest));
      ++oldest;
    }
    idle_.erase(idle_.begin(), oldest);
  }
  release(retired);
}

std::size_t WorkingPool::idle_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_.size();
}

std::size_t WorkingPool::idle_bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::size_t bytes = 0;
  for (const auto& idle : idle_) bytes += idle.length;
  return bytes;
}

void WorkingPool::clear() {
  std::vector<Idle> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    retired.swap(idle_);
  }
  release(retired);
}

void WorkingPool::reap() {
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

void WorkingPool::release(std::vector<Idle>& retired) {
  for (auto& idle : retired) {
    idle.texture.reset();
    idle.buffer.reset();
    release_queue(idle.queue);
  }
  retired.clear();
}

WorkingPool& working_pool() {
  static WorkingPool& pool = *new WorkingPool;
  return pool;
}

}  // namespace tessaran
