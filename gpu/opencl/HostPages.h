#pragma once
// Storage of its own for a large buffer or image on a device that works in host memory (the CPU
// device). The device's own allocation goes through malloc, whose threshold for mapping a block
// by itself rises to 32 MiB after the first large free: frame-sized objects then come from the
// heap, and a frame's intermediates, freed in another order than they were taken, leave the heap
// holding several frames' worth it never gives back (a one-frame render with every section on
// peaked near 1 GB for under 300 MB in use at any moment).
//
// Pages the device lets go are kept idle for a moment, up to kMaxIdleBytes, and handed to the
// next object of the same length: a steady render makes and drops the same intermediates every
// frame, and fresh pages cost a fault and the kernel's zeroing for every 4 KiB on first touch
// (about a seventh of a full-edition frame). Idle pages go back to the system after kIdleTime,
// beyond the cap (oldest first) and when the module unloads.
#include <CL/cl.h>

#include <chrono>
#include <cstddef>

namespace tessaran::opencl {

class HostPages {
 public:
  // Objects below this size stay with the device's allocator.
  static constexpr std::size_t kMinLength = std::size_t{1} << 20;
  // A few frame-sized objects (a 1080p float frame is 32 MiB).
  static constexpr std::size_t kMaxIdleBytes = std::size_t{128} << 20;
  static constexpr std::chrono::milliseconds kIdleTime{2000};

  // Pages for an object of length bytes on the device, or none (empty()) when the device keeps
  // its objects elsewhere, the object is small or the mapping fails: the caller then lets the
  // device allocate as before. Pages taken from the idle ones hold what their last object left.
  HostPages(cl_device_id device, std::size_t length);
  ~HostPages();
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;

  bool empty() const { return base_ == nullptr; }
  void* data() const { return base_; }

  // Hands the pages to the object made on them (with CL_MEM_USE_HOST_PTR): they become idle
  // when the device releases it. Until then, and when that fails, they become idle with this.
  void hand_to(cl_mem object);

  // Bytes of idle pages now.
  static std::size_t idle_bytes();
  // Gives every idle page back and ends the thread that expires them: the module may be
  // unmapped after an unload, and a thread of ours must not outlive its code.
  static void release_idle();

 private:
  void* base_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace tessaran::opencl
