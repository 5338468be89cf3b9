#pragma once
// Storage of its own for a large buffer or image on a device that works in host memory (the CPU
// device). The device's own allocation goes through malloc, whose threshold for mapping a block
// by itself rises to 32 MiB after the first large free: frame-sized objects then come from the
// heap, and a frame's intermediates, freed in another order than they were taken, leave the heap
// holding several frames' worth it never gives back (a one-frame render with every section on
// peaked near 1 GB for under 300 MB in use at any moment). Pages mapped for one object go back
// to the system as soon as the device lets the object go.
#include <CL/cl.h>

#include <cstddef>

namespace tessaran::opencl {

class HostPages {
 public:
  // Objects below this size stay with the device's allocator.
  static constexpr std::size_t kMinLength = std::size_t{1} << 20;

  // Pages for an object of length bytes on the device, or none (empty()) when the device keeps
  // its objects elsewhere, the object is small or the mapping fails: the caller then lets the
  // device allocate as before.
  HostPages(cl_device_id device, std::size_t length);
  ~HostPages();
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;

  bool empty() const { return base_ == nullptr; }
  void* data() const { return base_; }

  // Hands the pages to the object made on them (with CL_MEM_USE_HOST_PTR): they are unmapped
  // when the device releases it. Until then, and when that fails, they are unmapped with this.
  void hand_to(cl_mem object);

 private:
  void* base_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace tessaran::opencl
