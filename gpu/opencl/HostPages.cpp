#include "gpu/opencl/HostPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaran::opencl {

namespace {

using Clock = std::chrono::steady_clock;

struct Mapping {
  void* base;
  std::size_t length;
  Clock::time_point expiry;
};

void unmap_all(const std::vector<Mapping>& mappings) {
  for (const Mapping& mapping : mappings) munmap(mapping.base, mapping.length);
}

// The idle mappings, newest last. Never destroyed: the device may release objects (and call
// back here) after this module's static objects are gone.
class IdlePages {
 public:
  // An idle mapping of exactly this length (the newest, whose pages are likeliest still in
  // the caches), or null.
  void* take(std::size_t length) {
    std::lock_guard hold(lock_);
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if (it->length != length) continue;
      void* base = it->base;
      bytes_ -= length;
      idle_.erase(std::next(it).base());
      return base;
    }
    return nullptr;
  }

  void keep(void* base, std::size_t length) {
    std::vector<Mapping> retired;
    {
      std::lock_guard hold(lock_);
      if (stopping_ || length > HostPages::kMaxIdleBytes) {
        retired.push_back({base, length, Clock::now()});
      } else {
        idle_.push_back({base, length, Clock::now() + HostPages::kIdleTime});
        bytes_ += length;
        while (bytes_ > HostPages::kMaxIdleBytes) {
          bytes_ -= idle_.front().length;
          retired.push_back(idle_.front());
          idle_.erase(idle_.begin());
        }
        if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
      }
    }
    wake_.notify_all();
    unmap_all(retired);
  }

  std::size_t bytes() const {
    std::lock_guard hold(lock_);
    return bytes_;
  }

  void release() {
    std::thread reaper;
    std::vector<Mapping> retired;
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
      reaper.swap(reaper_);
    }
    wake_.notify_all();
    if (reaper.joinable()) reaper.join();
    {
      std::lock_guard hold(lock_);
      stopping_ = false;
      retired.swap(idle_);
      bytes_ = 0;
    }
    unmap_all(retired);
  }

 private:
  void reap() {
    std::unique_lock hold(lock_);
    while (!stopping_) {
      if (idle_.empty()) {
        wake_.wait(hold);
        continue;
      }
      // Kept newest last, so the expired ones lead.
      const auto now = Clock::now();
      const auto live = std::find_if(idle_.begin(), idle_.end(), [&](const Mapping& m) { return m.expiry > now; });
      if (live == idle_.begin()) {
        wake_.wait_until(hold, idle_.front().expiry);
        continue;
      }
      std::vector<Mapping> retired(idle_.begin(), live);
      idle_.erase(idle_.begin(), live);
      for (const Mapping& mapping : retired) bytes_ -= mapping.length;
      hold.unlock();
      unmap_all(retired);
      hold.lock();
    }
  }

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Mapping> idle_;
  std::size_t bytes_ = 0;
  bool stopping_ = false;
  std::thread reaper_;
};

IdlePages& idle_pages() {
  static IdlePages* pages = new IdlePages;
  return *pages;
}

void CL_CALLBACK make_idle(cl_mem, void* user_data) {
  auto* mapping = static_cast<Mapping*>(user_data);
  idle_pages().keep(mapping->base, mapping->length);
  delete mapping;
}

bool works_in_host_memory(cl_device_id device) {
  cl_device_type type = 0;
  if (clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) return false;
  return (type & CL_DEVICE_TYPE_CPU) != 0;
}

}  // namespace

HostPages::HostPages(cl_device_id device, std::size_t length) {
  if (length < kMinLength || !works_in_host_memory(device)) return;
  void* base = idle_pages().take(length);
  if (!base) {
    base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
  }
  base_ = base;
  length_ = length;
}

HostPages::~HostPages() {
  if (base_) idle_pages().keep(base_, length_);
}

void HostPages::hand_to(cl_mem object) {
  if (!base_ || !object) return;
  auto* mapping = new Mapping{base_, length_, {}};
  if (clSetMemObjectDestructorCallback(object, make_idle, mapping) != CL_SUCCESS) {
    delete mapping;
    return;
  }
  base_ = nullptr;
}

std::size_t HostPages::idle_bytes() { return idle_pages().bytes(); }

void HostPages::release_idle() { idle_pages().release(); }

}  // namespace tessaran::opencl
