#pragma once
// Programs and kernels of the embedded source, made per OpenCL context and device on first use,
// and the enqueue of every dispatch.
//
// A kernel is built with its stage program only (gpu/KernelSource.h): the first frame compiles
// what it runs and nothing else. Programs and kernels are kept for the contexts used last (at
// most kMaxProgramContexts); a context pushed out is released with its handles, while every
// function made from it keeps its own kernel alive. A program built once on a device is
// rebuilt for another context of that device from its binary, without compiling.
#include <CL/cl.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "gpu/CommandEncoder.h"

namespace tessaran::impl {
struct Function;
}

namespace tessaran::opencl {

// The options every program is asked to be built with. A device that does not list OpenCL C 2.0
// but lists 3.0 (PoCL) is built with -cl-std=CL3.0 and the same other options; a device that
// rejects the 2.0 build and compiles 3.0 is remembered (in the process and in the binary cache
// folder), so the failing set is tried once per device and driver, not once per program.
inline constexpr const char* kBuildOptions =
    "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant";

// Contexts whose programs the cache keeps, the ones used last.
inline constexpr std::size_t kMaxProgramContexts = 4;

// One kernel object, released when its last holder (cache or function) lets go. The kernel
// keeps its program and context alive in turn.
struct KernelHandle {
  explicit KernelHandle(cl_kernel k) : kernel(k) {}
  ~KernelHandle();
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  cl_kernel kernel;
};

// Serialises argument binding and enqueue across the process: kernel objects are shared by
// every function of their name on one context.
std::recursive_mutex& dispatch_mutex();

// Fills the function's kernel handle and encoder; throws std::runtime_error.
void make_function_kernel(impl::Function& function);

// Enqueues the planned range; returns the run's event (the caller waits or releases it).
cl_event enqueue_dispatch(const impl::Function& function, const ComputeSize& size);

// How many contexts the program cache holds now (at most kMaxProgramContexts).
std::size_t program_cache_context_count();

// Whether the device's driver keeps a compile cache of its own that makes our program binaries
// redundant: PoCL, unless its cache is turned off (POCL_KERNEL_CACHE=0). There a new process
// finds a program in the driver's cache about as fast as in our file, while asking PoCL for the
// binary compiles every kernel of the program once more (for any work-group size), which took
// longer than the first frame itself and held up the plug-in's unload. Programs built on such a
// device are not written to the cache folder (files already there are still read), and another
// context of the device compiles the source again (a hit in the driver's cache) instead of
// taking the binary.
bool driver_keeps_compile_cache(cl_device_id device);

// Tests of the binary cache itself: true writes binaries on every device (default false).
void write_binaries_despite_driver_cache(bool write);

// The options the programs of a device are built with, as chosen by the rules above.
std::string build_options_for(cl_device_id device);

// The source named by a library path, carried as the data symbols <path> and <path>_len with
// "." and "/" replaced by "_". Throws std::runtime_error.
std::string load_source_by_symbol(const std::string& library_path);
std::string source_symbol_name(const std::string& library_path);

}  // namespace tessaran::opencl
