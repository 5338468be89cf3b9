#pragma once
// Device textures and buffers kept idle between their users, the list the working-memory pools
// share: entries hold a reference to their queue while idle (so a host queue released meanwhile
// cannot be mistaken for a new one made at the same address), a thread of the list's own releases
// them after an idle time, and everything is released outside the lock.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

class IdleDeviceObjects {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::shared_ptr<TextureHolder> texture;  // or
    std::shared_ptr<MemoryHolder> buffer;
    void* queue = nullptr;
    int tag = 0;  // what the owner sorts its entries by (a role)
    Clock::time_point expiry{};

    explicit operator bool() const { return texture || buffer; }
    std::size_t length() const { return texture ? texture->get_length() : buffer ? buffer->get_length() : 0; }
  };
  using Match = std::function<bool(const Entry&)>;

  explicit IdleDeviceObjects(std::chrono::milliseconds idle_time) : idle_time_(idle_time) {}
  ~IdleDeviceObjects();
  IdleDeviceObjects(const IdleDeviceObjects&) = delete;
  IdleDeviceObjects& operator=(const IdleDeviceObjects&) = delete;

  // Takes out the idle entry `match` accepts (the newest first, or the oldest) and drops its queue
  // reference; when none does, releases the idle entries `stale` accepts (when given). An empty
  // entry when none matched.
  Entry take(const Match& match, bool newest_first, const Match& stale = {});
  // Keeps an entry idle unless the idle memory would pass byte_limit with it (then it is released
  // here: what comes back beyond the limit goes, not what is kept, so a frame that gives back more
  // than the limit cannot push out what the next user is about to ask for); beyond max_per_tag
  // entries of its tag the oldest of them is released.
  void keep(Entry entry, std::size_t byte_limit = std::numeric_limits<std::size_t>::max(),
            std::size_t max_per_tag = std::numeric_limits<std::size_t>::max());
  // Releases the oldest entries until the idle memory is at most bytes.
  void trim_to(std::size_t bytes);

  void set_idle_time(std::chrono::milliseconds idle_time);
  std::size_t idle_count() const;
  std::size_t idle_bytes() const;
  // Releases everything idle now.
  void clear();
  // Ends the releasing thread and releases everything idle: the module may be unmapped after an
  // unload, and a thread of ours must not outlive its code. The next keep starts it again.
  void stop();

 private:
  void reap();
  // Releases entries taken out of the list (outside the lock), then their queue references.
  static void release(std::vector<Entry>& retired);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Entry> idle_;  // oldest first
  std::chrono::milliseconds idle_time_;
  bool stopping_ = false;
  std::thread reaper_;
};

}  // namespace tessaran
