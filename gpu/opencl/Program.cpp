#include "gpu/opencl/Program.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "common/Fnv1a.h"
#include "common/Log.h"
#include "gpu/KernelSource.h"
#include "gpu/opencl/BinaryCache.h"
#include "gpu/opencl/CommandEncoder.h"
#include "gpu/opencl/Impl.h"

namespace tessaran::opencl {

namespace {

// Programs and kernels are keyed by context and device, which the cache retains: a queue handle
// could be released and its value reused for another queue, and every queue of one context
// shares the program.
using ProgramKey = std::tuple<cl_context, cl_device_id, std::uint64_t>;
using KernelKey = std::tuple<cl_context, cl_device_id, std::string>;

struct Caches {
  std::map<ProgramKey, cl_program> programs;
  std::map<KernelKey, cl_kernel> kernels;
  std::set<cl_context> retained;
  std::set<std::string> cl3_devices;  // devices whose compiler needs -cl-std=CL3.0
};

Caches& caches() {
  static Caches* instance = new Caches();  // kept past static destruction: handles live on
  return *instance;
}

std::mutex& build_mutex() {
  static std::mutex mutex;
  return mutex;
}

void retain_context(cl_context context) {
  if (caches().retained.insert(context).second) clRetainContext(context);
}

std::string device_string(cl_device_id device, cl_device_info what) {
  std::size_t size = 0;
  if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

bool supports_opencl_c_3(cl_device_id device) {
  std::size_t size = 0;
  if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, 0, nullptr, &size) == CL_SUCCESS &&
      size >= sizeof(cl_name_version)) {
    std::vector<cl_name_version> versions(size / sizeof(cl_name_version));
    if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, size, versions.data(), nullptr) ==
        CL_SUCCESS) {
      for (const auto& v : versions) {
        if (CL_VERSION_MAJOR(v.version) == 3) return true;
      }
    }
  }
  return device_string(device, CL_DEVICE_OPENCL_C_VERSION).starts_with("OpenCL C 3.");
}

std::string cl3_options() {
  std::string options = kBuildOptions;
  options.replace(options.find("CL2.0"), 5, "CL3.0");
  return options;
}

std::string build_log(cl_program program, cl_device_id device) {
  std::size_t size = 0;
  if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS)
    return {};
  std::string log(size, '\0');
  clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

[[noreturn]] void throw_build_error(cl_program program, cl_device_id device, cl_int status,
                                    const std::string& library_path, const std::string& kernel_name) {
  const std::string log = build_log(program, device);
  log_error(true, "OpenCL Function build Error[%i]: %s", status, log.c_str());
  throw std::runtime_error("Unable to build OpenCL program from: '" + library_path + "' on: " + kernel_name +
                           ": \n[" + std::to_string(status) + "] " + log);
}

std::vector<unsigned char> program_binary(cl_program program) {
  cl_uint devices = 0;
  if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr) != CL_SUCCESS ||
      devices == 0) {
    throw std::runtime_error("Unable to get CL_PROGRAM_NUM_DEVICES");
  }
  std::vector<std::size_t> sizes(devices);
  if (clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(std::size_t) * devices, sizes.data(),
                       nullptr) != CL_SUCCESS) {
    throw std::runtime_error("Unable to get CL_PROGRAM_BINARY_SIZES");
  }
  std::vector<std::vector<unsigned char>> binaries(devices);
  std::vector<unsigned char*> pointers(devices);
  for (cl_uint i = 0; i < devices; ++i) {
    binaries[i].resize(sizes[i]);
    pointers[i] = binaries[i].data();
  }
  if (clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(unsigned char*) * devices, pointers.data(),
                       nullptr) != CL_SUCCESS) {
    throw std::runtime_error("Unable to get CL_PROGRAM_BINARIES");
  }
  return std::move(binaries[0]);
}

cl_program build_from_source(cl_context context, cl_device_id device, const std::string& text,
                             const std::string& device_name, const std::string& library_path,
                             const std::string& kernel_name, std::string& used_options) {
  const char* source = text.c_str();
  const std::size_t length = text.size();
  cl_int status = CL_SUCCESS;
  cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &status);
  if (status != CL_SUCCESS || !program) {
    throw std::runtime_error("Unable to create OpenCL program from exampleKernel.cl");
  }
  const bool known_cl3 = caches().cl3_devices.count(device_name) != 0;
  used_options = known_cl3 ? cl3_options() : std::string(kBuildOptions);
  status = clBuildProgram(program, 1, &device, used_options.c_str(), nullptr, nullptr);
  if (status != CL_SUCCESS && !known_cl3 && supports_opencl_c_3(device)) {
    log_info("OpenCL program build with -cl-std=CL2.0 failed on %s [%i]; building with -cl-std=CL3.0",
             device_name.c_str(), status);
    used_options = cl3_options();
    status = clBuildProgram(program, 1, &device, used_options.c_str(), nullptr, nullptr);
    if (status == CL_SUCCESS) caches().cl3_devices.insert(device_name);
  }
  if (status != CL_SUCCESS) {
    try {
      throw_build_error(program, device, status, library_path, kernel_name);
    } catch (...) {
      clReleaseProgram(program);
      throw;
    }
  }
  return program;
}

cl_program build_from_binary(cl_context context, cl_device_id device, const CachedBinary& binary) {
  const unsigned char* data = binary.payload.data();
  const std::size_t size = binary.payload.size();
  cl_int binary_status = CL_SUCCESS;
  cl_int status = CL_SUCCESS;
  cl_program program = clCreateProgramWithBinary(context, 1, &device, &size, &data, &binary_status, &status);
  if (status != CL_SUCCESS || binary_status != CL_SUCCESS || !program) {
    if (program) clReleaseProgram(program);
    return nullptr;
  }
  if (clBuildProgram(program, 1, &device, binary.used_options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
    clReleaseProgram(program);
    return nullptr;
  }
  return program;
}

// The program for a source on one device: from the disk cache when a checked binary is there,
// else compiled (and its binary stored for the next process).
cl_program load_or_build(cl_context context, cl_device_id device, const std::string& text,
                         std::uint64_t key, const std::string& library_path, const std::string& kernel_name) {
  std::lock_guard lock(build_mutex());
  const std::string device_name = device_string(device, CL_DEVICE_NAME);
  const std::string folder = program_cache_folder();
  // Files are named by the text itself: a library path may carry a different text in a later
  // build, and a name made from the path would then serve a stale binary.
  key = fnv1a_64(text);
  BinaryCacheKey cache_key{key, device_name, device_string(device, CL_DRIVER_VERSION), kBuildOptions};
  std::string path;
  if (!folder.empty()) {
    path = binary_cache_path(folder, key, device_name);
    if (auto binary = read_binary_cache(path, cache_key)) {
      if (cl_program program = build_from_binary(context, device, *binary)) {
        log_info("OpenCL program loaded from binary cache: %s", path.c_str());
        if (binary->used_options != kBuildOptions) caches().cl3_devices.insert(device_name);
        return program;
      }
      discard_binary_cache(path, "the driver refused the binary");
    }
  }
  std::string used_options;
  cl_program program = build_from_source(context, device, text, device_name, library_path, kernel_name,
                                         used_options);
  log_info("OpenCL program built from source on %s (%zu bytes of source)", device_name.c_str(), text.size());
  if (!path.empty()) {
    std::vector<unsigned char> binary;
    try {
      binary = program_binary(program);
    } catch (const std::exception& e) {
      log_error(true, "OpenCL program cache: %s", e.what());
    }
    if (write_binary_cache(path, cache_key, used_options, binary)) {
      log_info("OpenCL program binary written: %s", path.c_str());
    }
  }
  return program;
}

}  // namespace

std::recursive_mutex& dispatch_mutex() {
  // Recursive: a kernel's binding code may itself make or run another function.
  static std::recursive_mutex mutex;
  return mutex;
}

std::string source_symbol_name(const std::string& library_path) {
  std::string name = library_path;
  for (char& c : name) {
    if (c == '.' || c == '/') c = '_';
  }
  return name;
}

std::string load_source_by_symbol(const std::string& library_path) {
  const std::string symbol = source_symbol_name(library_path);
  const std::string length_symbol = symbol + "_len";
  void* self = ::dlopen(nullptr, RTLD_LAZY);
  if (!self) {
    throw std::runtime_error("could not find embedded opencl code for '" + library_path +
                             "' error: embedding source is corrupted");
  }
  const void* data = ::dlsym(self, symbol.c_str());
  const void* length = ::dlsym(self, length_symbol.c_str());
  ::dlclose(self);
  if (!data) {
    throw std::runtime_error("could not find embedded opencl code for '" + library_path +
                             "' error: kernel source is not found");
  }
  if (!length) {
    throw std::runtime_error("could not find embedded opencl code for '" + library_path +
                             "' error: kernel source size is wrong");
  }
  return std::string(static_cast<const char*>(data), *static_cast<const std::uint32_t*>(length));
}

void make_function_kernel(impl::Function& function) {
  function.kernel = nullptr;
  const Context& context = *function.context;
  std::lock_guard lock(dispatch_mutex());
  Caches& cache = caches();

  const KernelKey kernel_key{context.context, context.device, function.kernel_name};
  if (auto it = cache.kernels.find(kernel_key); it != cache.kernels.end()) {
    function.kernel = it->second;
    function.encoder = std::make_shared<CommandEncoder>(function.kernel, &function);
    return;
  }

  std::string library_path = function.library_path.empty() ? get_lib_path() : function.library_path;
  std::string text;
  std::uint64_t key;
  if (library_path.empty()) {
    key = get_kernel_source(text);
    if (text.empty()) {
      throw std::runtime_error("Could not find embedded opencl source code for '" + function.kernel_name + "'");
    }
  } else {
    key = fnv1a_64(library_path);
  }

  const ProgramKey program_key{context.context, context.device, key};
  cl_program program = nullptr;
  if (auto it = cache.programs.find(program_key); it != cache.programs.end()) {
    program = it->second;
  } else {
    if (!library_path.empty()) text = load_source_by_symbol(library_path);
    program = load_or_build(context.context, context.device, text, key, library_path, function.kernel_name);
    retain_context(context.context);
    cache.programs.emplace(program_key, program);
  }

  cl_int status = CL_SUCCESS;
  cl_kernel kernel = clCreateKernel(program, function.kernel_name.c_str(), &status);
  if (status != CL_SUCCESS) kernel = nullptr;
  // A failed name is remembered too: later functions of that name report the null kernel when
  // they bind, without another compile attempt.
  retain_context(context.context);
  cache.kernels.emplace(kernel_key, kernel);
  if (!kernel) throw std::runtime_error("Unable to create kernel for: " + function.kernel_name);
  function.kernel = kernel;
  function.encoder = std::make_shared<CommandEncoder>(kernel, &function);
}

cl_event enqueue_dispatch(const impl::Function& function, const ComputeSize& size) {
  cl_uint dims = 3;
  if (size.grid.depth == 1 && size.block.depth == 1) {
    dims = (size.grid.height == 1 && size.block.height == 1) ? 1 : 2;
  }
  const std::size_t global[3] = {size.grid.width, size.grid.height, size.grid.depth};
  const std::size_t local[3] = {size.block.width, size.block.height, size.block.depth};
  cl_event event = nullptr;
  const cl_int status = clEnqueueNDRangeKernel(function.context->command_queue, function.kernel, dims, nullptr,
                                               global, local, 0, nullptr, &event);
  function.context->last_status = status;
  if (status != CL_SUCCESS) {
    throw std::runtime_error("Unable to enqueue kernel: " + function.kernel_name +
                             " error code: " + std::to_string(status));
  }
  return event;
}

}  // namespace tessaran::opencl
