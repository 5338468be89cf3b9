/*
 * Keeps idle device textures and buffers in one vector, oldest first, guarded by lock_. keep
 * retains the entry's queue, stamps its expiry and applies the byte limit and the per-tag cap.
 * take hands a matching entry back and drops that queue reference. reap runs on a thread that the
 * first kept entry starts, and releases entries past their expiry. Every path moves the entries it
 * removes into a local vector and passes it to release only after the lock is dropped.
 */
#include "framework/IdleDeviceObjects.h"

#include <CL/cl.h>

#include <algorithm>
#include <utility>

namespace tessaran {

namespace {

void release_queue(void* queue) { clReleaseCommandQueue(static_cast<cl_command_queue>(queue)); }

}  // namespace

IdleDeviceObjects::~IdleDeviceObjects() { stop(); }

void IdleDeviceObjects::stop() {
  // The thread is swapped out under the lock and joined outside it, because reap needs the lock to
  // see stopping_ and return.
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
    // While stopping_ was set, keep refused every entry; clearing it lets the next keep start a
    // new reaper.
    stopping_ = false;
  }
  clear();
}

IdleDeviceObjects::Entry IdleDeviceObjects::take(const Match& match, bool newest_first, const Match& stale) {
  Entry found;
  std::vector<Entry> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (newest_first) {
      const auto it = std::find_if(idle_.rbegin(), idle_.rend(), match);
      if (it != idle_.rend()) {
        found = std::move(*it);
        // std::next(it).base() is the forward iterator to the element that the reverse iterator it
        // names.
        idle_.erase(std::next(it).base());
      }
    } else {
      const auto it = std::find_if(idle_.begin(), idle_.end(), match);
      if (it != idle_.end()) {
        found = std::move(*it);
        idle_.erase(it);
      }
    }
    // Stale entries are released only when nothing matched, so a hit never costs other idle
    // entries.
    if (!found && stale) {
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (stale(*it)) {
          retired.push_back(std::move(*it));
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  release(retired);
  // The reference that keep took is dropped, so the caller gets the holders alone.
  if (found) release_queue(found.queue);
  return found;
}

void IdleDeviceObjects::keep(Entry entry, std::size_t byte_limit, std::size_t max_per_tag) {
  std::vector<Entry> retired;
  bool kept = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t bytes = 0;
    // E.g. with a limit of 100 bytes, 60 bytes idle and an entry of 50, the total of 110 passes
    // the limit, so the entry is not kept.
    for (const auto& idle : idle_) bytes += idle.length();
    if (!stopping_ && bytes + entry.length() <= byte_limit &&
        clRetainCommandQueue(static_cast<cl_command_queue>(entry.queue)) == CL_SUCCESS) {
      const int tag = entry.tag;
      entry.expiry = Clock::now() + idle_time_;
      idle_.push_back(std::move(entry));
      kept = true;
      const auto in_tag = [tag](const Entry& idle) { return idle.tag == tag; };
      // Counted after the push, so with max_per_tag 2 a third entry of a tag retires the oldest of
      // that tag, never the one just kept.
      if (static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), in_tag)) > max_per_tag) {
        const auto oldest = std::find_if(idle_.begin(), idle_.end(), in_tag);
        retired.push_back(std::move(*oldest));
        idle_.erase(oldest);
      }
      if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
    }
  }
  // Not kept: the entry goes with this scope, with no queue reference taken.
  if (kept) wake_.notify_all();
  release(retired);
}

void IdleDeviceObjects::trim_to(std::size_t bytes) {
  std::vector<Entry> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t total = 0;
    for (const auto& idle : idle_) total += idle.length();
    auto oldest = idle_.begin();
    // Oldest first: idle entries of 40, 30 and 50 bytes trimmed to 60 retire 40 and 30 and stop at
    // 50.
    while (total > bytes && oldest != idle_.end()) {
      total -= oldest->length();
      retired.push_back(std::move(*oldest));
      ++oldest;
    }
    idle_.erase(idle_.begin(), oldest);
  }
  release(retired);
}

void IdleDeviceObjects::set_idle_time(std::chrono::milliseconds idle_time) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Expiries move by the change: shortening 5000 ms to 2000 ms brings an entry due in 4000 ms to
    // 1000 ms, and the notify lets reap wait for the new deadline.
    const auto shift = idle_time - idle_time_;
    idle_time_ = idle_time;
    for (auto& idle : idle_) idle.expiry += shift;
  }
  wake_.notify_all();
}

std::size_t IdleDeviceObjects::idle_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_.size();
}

std::size_t IdleDeviceObjects::idle_bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::size_t bytes = 0;
  for (const auto& idle : idle_) bytes += idle.length();
  return bytes;
}

void IdleDeviceObjects::clear() {
  std::vector<Entry> retired;
  {
    std::lock_guard<std::mutex> hold(lock_);
    retired.swap(idle_);
  }
  release(retired);
}

void IdleDeviceObjects::reap() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (idle_.empty()) {
      wake_.wait(hold);
      continue;
    }
    const auto now = Clock::now();
    std::vector<Entry> retired;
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
      // Released without the lock so that take and keep are not held up; the list may change
      // meanwhile, so it is scanned again.
      hold.unlock();
      release(retired);
      hold.lock();
      continue;
    }
    wake_.wait_until(hold, next);
  }
}

void IdleDeviceObjects::release(std::vector<Entry>& retired) {
  for (auto& idle : retired) {
    idle.texture.reset();
    idle.buffer.reset();
    release_queue(idle.queue);
  }
  retired.clear();
}

}  // namespace tessaran
