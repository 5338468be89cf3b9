/*
 * Asks a command queue for its device and then its context, storing each status in last_status;
 * the first failure throws, so a constructed Context always holds both handles.
 */
#include "gpu/opencl/Context.h"

#include <stdexcept>

namespace tessaran::opencl {

Context::Context(cl_command_queue queue) : command_queue(queue) {
  last_status = clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  if (last_status != CL_SUCCESS) throw std::runtime_error("Unable to get OpenCL the device");
  last_status = clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
  if (last_status != CL_SUCCESS) throw std::runtime_error("Unable to get OpenCL context");
}

}  // namespace tessaran::opencl
