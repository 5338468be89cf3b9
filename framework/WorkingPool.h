#pragma once
// The frame-sized working textures and buffers that several stages other than the grain use for
// one frame each (the chains' scratch frames, the halation composite, the overscan's placed
// picture and mask, the planes the gate weave and the overscan's transformation copy their
// source into), kept idle for the next user of the same description, in this frame or the next.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "framework/IdleDeviceObjects.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// Hosts make a chain for every frame, so no stage can keep its working memory itself; made
// afresh on a CPU device, every 4 KiB page of it faults when a pass first writes it and is
// unmapped when it is released, which costs about as much as the pass. The pool lends what it
// keeps to one user at a time and only on its own in-order queue, so a user never sees another's
// texture half-written (the queue runs the passes that read it before the passes of its next
// user). Every user writes what it reads: a lent texture holds whatever its last user left.
//
// Idle memory is released after idle_time (a background thread wakes for that) and all at once by
// clear() and stop(); what comes back while it would take the idle memory past idle_limit bytes
// is released at once, so the memory kept is the same from frame to frame and the peak of a
// frame grows by at most the limit (the default keeps three 1080p float frames). An idle entry
// holds a reference to its queue, so a host queue released meanwhile cannot be mistaken for a
// new one made at the same address.
class WorkingPool {
 public:
  static constexpr std::chrono::milliseconds kDefaultIdleTime{5000};
  static constexpr std::size_t kDefaultIdleLimit = std::size_t{96} << 20;

  WorkingPool() = default;
  WorkingPool(const WorkingPool&) = delete;
  WorkingPool& operator=(const WorkingPool&) = delete;

  // An idle texture of this queue and description (labels aside), or a new one; it comes back
  // to the pool when the last copy of the pointer is dropped, which must be after every pass
  // using it was enqueued.
  std::shared_ptr<TextureHolder> lend(void* queue, const TextureDesc& desc);
  // The same for device buffers of a length (alignment 8).
  std::shared_ptr<MemoryHolder> lend_buffer(void* queue, std::size_t length);

  void set_idle_time(std::chrono::milliseconds idle_time) { idle_.set_idle_time(idle_time); }
  void set_idle_limit(std::size_t bytes);
  std::size_t idle_count() const { return idle_.idle_count(); }
  std::size_t idle_bytes() const { return idle_.idle_bytes(); }
  // Releases everything idle now.
  void clear() { idle_.clear(); }
  // Ends the releasing thread and releases everything idle: the module may be unmapped after an
  // unload, and a thread of ours must not outlive its code. The next give-back starts it again.
  void stop() { idle_.stop(); }

 private:
  IdleDeviceObjects idle_{kDefaultIdleTime};
  std::atomic<std::size_t> idle_limit_{kDefaultIdleLimit};
};

// The pool the stages share. Never destroyed: hosts may drop instances (and what they borrowed)
// after this module's static objects are gone; the plug-in's unload calls stop().
WorkingPool& working_pool();

}  // namespace tessaran
