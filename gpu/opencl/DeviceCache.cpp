/*
 * Lists every OpenCL platform and device once and builds one context with 16 command queues for
 * each device. Callers borrow queues with get_command_queue and return them with
 * release_command_queue. When every queue of a device is lent, another context with 16 queues is
 * appended for it. The device list stays fixed after construction, while the entry list only
 * grows: a shared lock covers lending and returning, and an exclusive lock covers appending. Each
 * entry's own mutex guards its in-use marks, so many threads can lend at once.
 */
#include "gpu/DeviceCache.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>

namespace tessaran {

namespace opencl {

// in_use is set by take and cleared by give_back, both under the owning entry's mutex.
struct gpu_command_queue_item {
  bool in_use = false;
  cl_command_queue queue = nullptr;
};

// One context of one device with its 16 queues; the mutex guards the in-use marks.
struct gpu_device_item {
  static constexpr int kQueues = 16;

  // When a queue fails, release frees the context and the queues made so far before throwing,
  // because a destructor does not run for an object whose constructor threw.
  explicit gpu_device_item(std::shared_ptr<clHelper::Device> described) : device(std::move(described)) {
    cl_int status = CL_SUCCESS;
    context = clCreateContext(nullptr, 1, &device->deviceId, nullptr, nullptr, &status);
    if (status != CL_SUCCESS || !context) {
      throw std::runtime_error("Unable to create new OpenCL context for device: " + device->name);
    }
    for (int i = 0; i < kQueues; ++i) {
      cl_command_queue queue = clCreateCommandQueueWithProperties(context, device->deviceId, nullptr, &status);
      if (status != CL_SUCCESS || !queue) {
        release();
        throw std::runtime_error("Unable to create new OpenCL command queue for device: " + device->name);
      }
      queues.push_back(std::make_shared<gpu_command_queue_item>(gpu_command_queue_item{false, queue}));
    }
  }
  ~gpu_device_item() { release(); }

  // Handles are nulled after release, so a later call, including the one from the destructor,
  // releases nothing twice.
  void release() {
    for (auto& item : queues) {
      if (item->queue) clReleaseCommandQueue(item->queue);
      item->queue = nullptr;
    }
    if (context) clReleaseContext(context);
    context = nullptr;
  }

  // Lends the first free queue in creation order; returns nullptr when all 16 are lent.
  cl_command_queue take() {
    std::lock_guard lock(mutex);
    for (auto& item : queues) {
      if (!item->in_use) {
        item->in_use = true;
        return item->queue;
      }
    }
    return nullptr;
  }

  // Returns true when the queue belongs to this entry, even if it was not lent.
  bool give_back(cl_command_queue queue) {
    std::lock_guard lock(mutex);
    bool found = false;
    for (auto& item : queues) {
      if (item->queue == queue) {
        item->in_use = false;
        found = true;
      }
    }
    return found;
  }

  std::shared_ptr<clHelper::Device> device;
  cl_context context = nullptr;
  std::vector<std::shared_ptr<gpu_command_queue_item>> queues;
  std::mutex mutex;
};

}  // namespace opencl

namespace impl {

struct gpu_device_cache {
  // Entries are only ever appended; the lock lets one thread append while others lend.
  mutable std::shared_mutex entries_mutex;
  std::vector<std::shared_ptr<opencl::gpu_device_item>> entries;
  // Filled once in the constructor and never changed afterwards, so it is read without taking
  // entries_mutex.
  std::vector<std::shared_ptr<clHelper::Device>> devices;
};

}  // namespace impl

namespace {

[[noreturn]] void fail(cl_int status, const char* call) {
  throw std::runtime_error("opencl call returned error " + std::to_string(status) + " in " + call);
}

std::string info_string(cl_platform_id platform, cl_platform_info what, const char* call) {
  char buffer[10000] = {};
  const cl_int status = clGetPlatformInfo(platform, what, sizeof(buffer), buffer, nullptr);
  if (status != CL_SUCCESS) fail(status, call);
  // Forces a terminator, so a value that fills the whole buffer still ends as a string.
  buffer[sizeof(buffer) - 1] = '\0';
  return buffer;
}

template <typename T>
void device_value(cl_device_id device, cl_device_info what, T& out, const char* call) {
  const cl_int status = clGetDeviceInfo(device, what, sizeof(out), &out, nullptr);
  if (status != CL_SUCCESS) fail(status, call);
}

// Each query that fails throws with the text of the failed call, so one unreadable property aborts
// the whole listing.
std::shared_ptr<clHelper::Device> describe(cl_device_id id, std::int64_t platform_index) {
  auto device = std::make_shared<clHelper::Device>();
  device->platformIndex = platform_index;
  device->deviceId = id;
  cl_ulong ulong_value = 0;
  device_value(id, CL_DEVICE_GLOBAL_MEM_SIZE, ulong_value,
               "GetDeviceInfo(clDeviceID,0x101F, sizeof(device->globalMemSize),&device->globalMemSize,0)");
  device->globalMemSize = ulong_value;
  device_value(id, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, ulong_value,
               "GetDeviceInfo(clDeviceID,0x101E, sizeof(device->globalCacheSize),&device->globalCacheSize,0)");
  device->globalCacheSize = ulong_value;
  device_value(id, CL_DEVICE_LOCAL_MEM_SIZE, ulong_value,
               "GetDeviceInfo(clDeviceID,0x1023, sizeof(device->localMemSize),&device->localMemSize,0)");
  device->localMemSize = ulong_value;
  device_value(id, CL_DEVICE_MAX_MEM_ALLOC_SIZE, ulong_value,
               "GetDeviceInfo(clDeviceID,0x1010, sizeof(device->maxMemAllocSize),&device->maxMemAllocSize,0)");
  device->maxMemAllocSize = ulong_value;
  cl_uint uint_value = 0;
  device_value(id, CL_DEVICE_MAX_COMPUTE_UNITS, uint_value,
               "GetDeviceInfo(clDeviceID,0x1002, sizeof(maxComputeUnits),&maxComputeUnits,0)");
  device->maxComputeUnits = uint_value;
  device_value(id, CL_DEVICE_MAX_CLOCK_FREQUENCY, uint_value,
               "GetDeviceInfo(clDeviceID,0x100C, sizeof(maxClockFrequency),&maxClockFrequency,0)");
  device->maxClockFrequency = static_cast<double>(uint_value) * 1048576.0;
  device_value(id, CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, uint_value,
               "GetDeviceInfo(clDeviceID,0x1008, sizeof(vectorWidthInt),&vectorWidthInt,0)");
  device->vectorWidthInt = uint_value;
  device_value(id, CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, uint_value,
               "GetDeviceInfo(clDeviceID,0x101D, sizeof(cacheLineSize),&cacheLineSize,0)");
  device->cacheLineSize = uint_value;
  std::size_t size_value = 0;
  device_value(id, CL_DEVICE_MAX_WORK_GROUP_SIZE, size_value,
               "GetDeviceInfo(clDeviceID,0x1004, sizeof(maxWorkGroupSize),&maxWorkGroupSize,0)");
  device->maxWorkGroupSize = size_value;
  char buffer[10000] = {};
  cl_int status = clGetDeviceInfo(id, CL_DEVICE_NAME, sizeof(buffer), buffer, nullptr);
  if (status != CL_SUCCESS) fail(status, "GetDeviceInfo(clDeviceID,0x102B, 10000,buffer,0)");
  buffer[sizeof(buffer) - 1] = '\0';
  device->name = buffer;
  status = clGetDeviceInfo(id, CL_DEVICE_VENDOR, sizeof(buffer), buffer, nullptr);
  if (status != CL_SUCCESS) fail(status, "GetDeviceInfo(clDeviceID,0x102C, 10000,buffer,0)");
  buffer[sizeof(buffer) - 1] = '\0';
  device->vendor = buffer;
  return device;
}

// Devices come out in platform order, then in the driver's order within each platform, and each
// device keeps its platform's index. Any failing call throws, so the constructor fails as well.
std::vector<std::shared_ptr<clHelper::Device>> list_devices() {
  cl_uint count = 0;
  cl_int status = clGetPlatformIDs(0, nullptr, &count);
  if (status != CL_SUCCESS) fail(status, "GetPlatformIDs(0,0,&numPlatforms)");
  std::vector<std::shared_ptr<clHelper::Device>> devices;
  for (cl_uint index = 0; index < count; ++index) {
    std::vector<cl_platform_id> platforms(count);
    status = clGetPlatformIDs(count, platforms.data(), nullptr);
    if (status != CL_SUCCESS) fail(status, "GetPlatformIDs(numPlatforms,clPlatformIDs,0)");
    clHelper::Platform platform;
    platform.platformId = platforms[index];
    platform.profile = info_string(platform.platformId, CL_PLATFORM_PROFILE,
                                   "GetPlatformInfo(clPlatformID,0x0900,10000,buffer,0)");
    platform.version = info_string(platform.platformId, CL_PLATFORM_VERSION,
                                   "GetPlatformInfo(clPlatformID,0x0901,10000,buffer,0)");
    platform.name = info_string(platform.platformId, CL_PLATFORM_NAME,
                                "GetPlatformInfo(clPlatformID,0x0902,10000,buffer,0)");
    platform.vendor = info_string(platform.platformId, CL_PLATFORM_VENDOR,
                                  "GetPlatformInfo(clPlatformID,0x0903,10000,buffer,0)");
    platform.extensions = info_string(platform.platformId, CL_PLATFORM_EXTENSIONS,
                                      "GetPlatformInfo(clPlatformID,0x0904,10000,buffer,0)");
    cl_uint device_count = 0;
    status = clGetDeviceIDs(platform.platformId, CL_DEVICE_TYPE_ALL, 0, nullptr, &device_count);
    if (status != CL_SUCCESS) fail(status, "GetDeviceIDs(clPlatformID,0xFFFFFFFF,0,0,&numDevices)");
    std::vector<cl_device_id> ids(device_count);
    status = clGetDeviceIDs(platform.platformId, CL_DEVICE_TYPE_ALL, device_count, ids.data(), nullptr);
    if (status != CL_SUCCESS) fail(status, "GetDeviceIDs(clPlatformID,0xFFFFFFFF,numDevices,clDeviceIDs,0)");
    for (cl_device_id id : ids) platform.devices.push_back(describe(id, index));
    devices.insert(devices.end(), platform.devices.begin(), platform.devices.end());
  }
  return devices;
}

std::uint32_t kind_of(const std::shared_ptr<clHelper::Device>& device) {
  if (!device) return kDeviceKindOther;
  cl_device_type type = 0;
  if (clGetDeviceInfo(device->deviceId, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
    return kDeviceKindOther;
  }
  // GPU is tested before CPU, so a device reporting both counts as a GPU. A failed query counts as
  // other.
  if (type & CL_DEVICE_TYPE_GPU) return kDeviceKindGpu;
  if (type & CL_DEVICE_TYPE_CPU) return kDeviceKindCpu;
  return kDeviceKindOther;
}

}  // namespace

// Builds one context and 16 queues for every listed device up front; a failure for any device
// throws out of the constructor.
gpu_device_cache::gpu_device_cache() : impl_(std::make_shared<impl::gpu_device_cache>()) {
  impl_->devices = list_devices();
  for (const auto& device : impl_->devices) {
    impl_->entries.push_back(std::make_shared<opencl::gpu_device_item>(device));
  }
}

gpu_device_cache::~gpu_device_cache() = default;

std::vector<std::shared_ptr<clHelper::Device>> gpu_device_cache::get_device_list(std::uint32_t mask) const {
  // Falls back when no GPU exists. Example: mask GPU on a machine whose only device is a CPU
  // becomes GPU | CPU | Other, so the CPU is returned. A mask without the GPU bit is never
  // widened.
  if (mask & kDeviceKindGpu) {
    bool any_gpu = false;
    for (const auto& device : impl_->devices) any_gpu = any_gpu || kind_of(device) == kDeviceKindGpu;
    if (!any_gpu) mask |= kDeviceKindCpu | kDeviceKindOther;
  }
  std::vector<std::shared_ptr<clHelper::Device>> result;
  for (const auto& device : impl_->devices) {
    if (kind_of(device) & mask) result.push_back(device);
  }
  return result;
}

std::vector<std::shared_ptr<clHelper::Device>> gpu_device_cache::get_device_list() const {
  return get_device_list(kDeviceKindGpu | kDeviceKindCpu);
}

std::shared_ptr<clHelper::Device> gpu_device_cache::get_device(cl_device_id device) const {
  std::shared_lock lock(impl_->entries_mutex);
  for (const auto& entry : impl_->entries) {
    if (entry->device && entry->device->deviceId == device) return entry->device;
  }
  return nullptr;
}

std::shared_ptr<clHelper::Device> gpu_device_cache::get_default_device() const {
  std::shared_lock lock(impl_->entries_mutex);
  // The last entry is the last listed device until the pool grows; after that, it is the device
  // whose pool grew most recently.
  if (impl_->entries.empty()) return nullptr;
  return impl_->entries.back()->device;
}

// Example: with 16 queues of one device lent, the 17th request appends a second context for that
// device and returns its first queue, and context_count then reports 2. An unlisted device gives
// nullptr.
cl_command_queue gpu_device_cache::get_command_queue(cl_device_id device) {
  const auto take_existing = [&]() -> cl_command_queue {
    for (const auto& entry : impl_->entries) {
      if (!entry->device || entry->device->deviceId != device) continue;
      if (cl_command_queue queue = entry->take()) return queue;
    }
    return nullptr;
  };
  {
    std::shared_lock lock(impl_->entries_mutex);
    if (cl_command_queue queue = take_existing()) return queue;
  }
  std::shared_ptr<clHelper::Device> described;
  for (const auto& d : impl_->devices) {
    if (d->deviceId == device) described = d;
  }
  if (!described) return nullptr;
  std::unique_lock lock(impl_->entries_mutex);
  // Another thread may have grown the pool while this one waited for the lock.
  if (cl_command_queue queue = take_existing()) return queue;
  auto entry = std::make_shared<opencl::gpu_device_item>(described);
  impl_->entries.push_back(entry);
  return entry->take();
}

cl_command_queue gpu_device_cache::get_default_command_queue() {
  auto device = get_default_device();
  if (!device) return nullptr;
  return get_command_queue(device->deviceId);
}

bool gpu_device_cache::release_command_queue(cl_command_queue queue) {
  if (!queue) return false;
  std::shared_lock lock(impl_->entries_mutex);
  for (const auto& entry : impl_->entries) {
    if (entry->give_back(queue)) return true;
  }
  return false;
}

// Counts the contexts made for a device: 1 per listed device at start, plus 1 for each time its
// pool grew.
std::size_t gpu_device_cache::context_count(cl_device_id device) const {
  std::shared_lock lock(impl_->entries_mutex);
  std::size_t count = 0;
  for (const auto& entry : impl_->entries) count += entry->device && entry->device->deviceId == device;
  return count;
}

cl_device_id device_id_of(const std::shared_ptr<clHelper::Device>& device) {
  // A null device maps to the handle value -1 rather than to nullptr.
  return device ? device->deviceId : reinterpret_cast<cl_device_id>(static_cast<std::intptr_t>(-1));
}

gpu_device_cache& gpu_device_cache_instance() {
  // Kept past static destruction: kernels and programs of the process-wide caches refer to
  // these contexts until the very end, and some drivers crash when contexts go first.
  static gpu_device_cache* instance = new gpu_device_cache();
  return *instance;
}

}  // namespace tessaran
