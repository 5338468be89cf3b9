#pragma once
// What a command knows of its command queue: the queue itself (never retained here: the caller
// keeps it alive), its device and its context, and the status of the last OpenCL call.
#include <CL/cl.h>

namespace tessaran::opencl {

struct Context {
  Context() = default;
  // Asks the queue for its device and context; throws std::runtime_error when it cannot.
  explicit Context(cl_command_queue queue);

  cl_command_queue command_queue = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_int last_status = CL_SUCCESS;
};

}  // namespace tessaran::opencl
