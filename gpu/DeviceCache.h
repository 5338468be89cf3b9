#pragma once
// The process-wide pool of OpenCL devices and command queues, for renders the host gives no
// queue of its own. Each device gets a context with 16 in-order queues; a device whose queues
// are all lent out gets another context of 16.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clHelper {

struct Device {
  std::int64_t platformIndex = -1;
  cl_device_id deviceId = reinterpret_cast<cl_device_id>(static_cast<std::intptr_t>(-1));
  std::string name;
  std::string vendor;
  std::uint64_t globalMemSize = static_cast<std::uint64_t>(-1);
  std::uint64_t globalCacheSize = static_cast<std::uint64_t>(-1);
  std::uint64_t cacheLineSize = static_cast<std::uint64_t>(-1);
  std::uint64_t localMemSize = static_cast<std::uint64_t>(-1);
  std::uint64_t maxMemAllocSize = static_cast<std::uint64_t>(-1);
  std::uint64_t maxComputeUnits = static_cast<std::uint64_t>(-1);
  std::uint64_t maxWorkGroupSize = static_cast<std::uint64_t>(-1);
  std::uint64_t vectorWidthInt = static_cast<std::uint64_t>(-1);
  double maxClockFrequency = -1.0;  // MHz x 1,048,576
};

struct Platform {
  std::vector<std::shared_ptr<Device>> devices;
  cl_platform_id platformId = nullptr;
  std::string profile;
  std::string version;
  std::string vendor;
  std::string name;
  std::string extensions;
};

}  // namespace clHelper

namespace tessaran {

namespace impl {
struct gpu_device_cache;
}

// Kind mask bits: 2 GPU, 4 CPU, 8 any other kind (accelerators, custom devices).
inline constexpr std::uint32_t kDeviceKindGpu = 2;
inline constexpr std::uint32_t kDeviceKindCpu = 4;
inline constexpr std::uint32_t kDeviceKindOther = 8;

class gpu_device_cache {
 public:
  // Lists every device of every platform and makes one pool entry per device; throws
  // std::runtime_error on any OpenCL failure.
  gpu_device_cache();

  // Devices whose kind is in the mask, in list order. On a machine without any GPU, asking for
  // GPUs gives the CPU and accelerator devices instead, so frames render without a GPU.
  virtual std::vector<std::shared_ptr<clHelper::Device>> get_device_list(std::uint32_t mask) const;
  virtual std::vector<std::shared_ptr<clHelper::Device>> get_device_list() const;
  virtual std::shared_ptr<clHelper::Device> get_device(cl_device_id device) const;
  virtual std::shared_ptr<clHelper::Device> get_default_device() const;
  // Lends a free queue of the device (growing its pool when all are lent); null for a device
  // the pool does not know.
  virtual cl_command_queue get_command_queue(cl_device_id device);
  virtual cl_command_queue get_default_command_queue();
  // Gives a lent queue back; false when the queue is not one of the pool's.
  virtual bool release_command_queue(cl_command_queue queue);
  virtual ~gpu_device_cache();

  // Pool entries (contexts) made so far for the device.
  std::size_t context_count(cl_device_id device) const;

 private:
  std::shared_ptr<impl::gpu_device_cache> impl_;
};

// The device handle of a description; -1 for a missing description.
cl_device_id device_id_of(const std::shared_ptr<clHelper::Device>& device);

// The process-wide pool, made on first use. A failed construction throws to that caller and the
// next call tries again.
gpu_device_cache& gpu_device_cache_instance();

}  // namespace tessaran
