#pragma once
// Programs and kernels of the embedded source, made once per OpenCL context and device and
// kept for the life of the process, and the enqueue of every dispatch.
#include <CL/cl.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "gpu/CommandEncoder.h"

namespace tessaran::impl {
struct Function;
}

namespace tessaran::opencl {

// The options every program is built with. Where a device rejects them but compiles OpenCL C
// 3.0, the program is built again with -cl-std=CL3.0 and the same other options.
inline constexpr const char* kBuildOptions =
    "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant";

// Serialises kernel lookup and creation, argument binding and enqueue across the process.
std::recursive_mutex& dispatch_mutex();

// Fills the function's kernel handle and encoder; throws std::runtime_error.
void make_function_kernel(impl::Function& function);

// Enqueues the planned range; returns the run's event (the caller waits or releases it).
cl_event enqueue_dispatch(const impl::Function& function, const ComputeSize& size);

// The source named by a library path, carried as the data symbols <path> and <path>_len with
// "." and "/" replaced by "_". Throws std::runtime_error.
std::string load_source_by_symbol(const std::string& library_path);
std::string source_symbol_name(const std::string& library_path);

}  // namespace tessaran::opencl
