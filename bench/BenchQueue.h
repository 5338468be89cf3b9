#pragma once
// The command queue every benchmark runs on: the first device of the plug-in's own device pool,
// as a host without an OpenCL queue of its own gets.
#include <CL/cl.h>

#include "gpu/DeviceCache.h"

namespace tessaran::bench {

inline cl_command_queue pool_queue() {
  static cl_command_queue queue = [] {
    auto& pool = gpu_device_cache_instance();
    return pool.get_command_queue(device_id_of(pool.get_device_list(kDeviceKindGpu).front()));
  }();
  return queue;
}

}  // namespace tessaran::bench
