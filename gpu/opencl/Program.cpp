#include "gpu/opencl/Program.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Fnv1a.h"
#include "common/Log.h"
#include "gpu/KernelSource.h"
#include "gpu/opencl/BinaryCache.h"
#include "gpu/opencl/CommandEncoder.h"
#include "gpu/opencl/Impl.h"

namespace tessaran::opencl {

namespace {

struct ProgramHandle {
  explicit ProgramHandle(cl_program p) : program(p) {}
  ~ProgramHandle() { clReleaseProgram(program); }
  ProgramHandle(const ProgramHandle&) = delete;
  ProgramHandle& operator=(const ProgramHandle&) = delete;
  cl_program program;
};

// What the cache holds for one context, which it retains: a context handle could be released
// and its value reused for another context, and every queue of one context shares the program.
struct ContextEntry {
  std::uint64_t last_use = 0;
  std::map<std::pair<cl_device_id, std::uint64_t>, std::shared_ptr<ProgramHandle>> programs;
  // A null kernel is a name that failed: later functions of that name fail at once.
  std::map<std::pair<cl_device_id, std::string>, std::shared_ptr<KernelHandle>> kernels;
};

// What a device is known by across its contexts: name and driver version.
struct DeviceKey {
  std::string name;
  std::string driver;
  auto operator<=>(const DeviceKey&) const = default;
};

struct Caches {
  std::map<cl_context, ContextEntry> contexts;
  std::uint64_t uses = 0;
  std::map<DeviceKey, std::string> device_options;  // the build options that work on a device
  // Binaries of programs built on a device, for its other contexts.
  std::map<std::pair<DeviceKey, std::uint64_t>, std::shared_ptr<const CachedBinary>> binaries;
};

Caches& caches() {
  static Caches* instance = new Caches();  // kept past static destruction: handles live on
  return *instance;
}

// Held from lookup to the cache update: a program is compiled once, not once per thread asking.
std::mutex& cache_mutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::string device_string(cl_device_id device, cl_device_info what) {
  std::size_t size = 0;
  if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

DeviceKey device_key(cl_device_id device) {
  return {device_string(device, CL_DEVICE_NAME), device_string(device, CL_DRIVER_VERSION)};
}

// The OpenCL C versions the device lists (OpenCL 3.0 devices); empty when it does not say.
std::vector<cl_version> opencl_c_versions(cl_device_id device) {
  std::vector<cl_version> result;
  std::size_t size = 0;
  if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, 0, nullptr, &size) == CL_SUCCESS &&
      size >= sizeof(cl_name_version)) {
    std::vector<cl_name_version> versions(size / sizeof(cl_name_version));
    if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, size, versions.data(), nullptr) ==
        CL_SUCCESS) {
      for (const auto& v : versions) result.push_back(v.version);
    }
  }
  return result;
}

bool lists_version(const std::vector<cl_version>& versions, cl_uint major, cl_uint minor) {
  for (cl_version v : versions) {
    if (CL_VERSION_MAJOR(v) == major && CL_VERSION_MINOR(v) == minor) return true;
  }
  return false;
}

bool supports_opencl_c_3(cl_device_id device) {
  for (cl_version v : opencl_c_versions(device)) {
    if (CL_VERSION_MAJOR(v) == 3) return true;
  }
  return device_string(device, CL_DEVICE_OPENCL_C_VERSION).starts_with("OpenCL C 3.");
}

std::string cl3_options() {
  std::string options = kBuildOptions;
  options.replace(options.find("CL2.0"), 5, "CL3.0");
  return options;
}

std::atomic<bool> g_write_despite_driver_cache{false};

// Whether programs of the device go to the cache folder, under cache_mutex; a device left to its
// driver's cache is logged once.
bool writes_binaries(cl_device_id device, const DeviceKey& key) {
  if (g_write_despite_driver_cache.load() || !driver_keeps_compile_cache(device)) return true;
  static std::set<DeviceKey>* logged = new std::set<DeviceKey>();
  if (logged->insert(key).second) {
    log_info("OpenCL program binaries of %s are left to the driver's own compile cache", key.name.c_str());
  }
  return false;
}

BinaryCacheKey cache_key_of(const DeviceKey& device, std::uint64_t source_hash) {
  return {source_hash, device.name, device.driver, kBuildOptions};
}

// The options a device is built with, under cache_mutex: what worked before (in this process or,
// through the cache folder, in an earlier one), else what the device says it compiles.
std::string options_for(cl_device_id device, const DeviceKey& key, const std::string& folder) {
  Caches& cache = caches();
  if (auto it = cache.device_options.find(key); it != cache.device_options.end()) return it->second;
  std::string options = kBuildOptions;
  if (!folder.empty()) {
    if (auto remembered = read_device_options(folder, cache_key_of(key, 0))) {
      if (*remembered == kBuildOptions || *remembered == cl3_options()) options = *remembered;
    }
  }
  if (options == kBuildOptions) {
    const auto versions = opencl_c_versions(device);
    if (!versions.empty() && !lists_version(versions, 2, 0) && lists_version(versions, 3, 0)) {
      options = cl3_options();
    }
  }
  cache.device_options.emplace(key, options);
  return options;
}

void remember_options(const DeviceKey& key, const std::string& options, const std::string& folder) {
  caches().device_options[key] = options;
  if (!folder.empty()) write_device_options(folder, cache_key_of(key, 0), options);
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
                                    const std::string& source_name, const std::string& kernel_name) {
  const std::string log = build_log(program, device);
  log_error(true, "OpenCL Function build Error[%i]: %s", status, log.c_str());
  throw std::runtime_error("Unable to build OpenCL program from: '" + source_name + "' on: " + kernel_name +
                           ": \n[" + std::to_string(status) + "] " + log);
}

cl_program build_from_source(cl_context context, cl_device_id device, const DeviceKey& key,
                             const std::string& text, const std::string& folder,
                             const std::string& source_name, const std::string& kernel_name,
                             std::string& used_options) {
  const char* source = text.c_str();
  const std::size_t length = text.size();
  cl_int status = CL_SUCCESS;
  cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &status);
  if (status != CL_SUCCESS || !program) {
    throw std::runtime_error("Unable to create OpenCL program from " + source_name);
  }
  used_options = options_for(device, key, folder);
  status = clBuildProgram(program, 1, &device, used_options.c_str(), nullptr, nullptr);
  if (status != CL_SUCCESS && used_options == kBuildOptions && supports_opencl_c_3(device)) {
    log_info("OpenCL program build with -cl-std=CL2.0 failed on %s [%i]; building with -cl-std=CL3.0",
             key.name.c_str(), status);
    used_options = cl3_options();
    status = clBuildProgram(program, 1, &device, used_options.c_str(), nullptr, nullptr);
    if (status == CL_SUCCESS) remember_options(key, used_options, folder);
  }
  if (status != CL_SUCCESS) {
    try {
      throw_build_error(program, device, status, source_name, kernel_name);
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

// A binary of the program already built on another context of the same device, or nothing.
std::shared_ptr<const CachedBinary> binary_from_other_context(const DeviceKey& key, std::uint64_t hash) {
  Caches& cache = caches();
  const auto where = std::make_pair(key, hash);
  if (auto it = cache.binaries.find(where); it != cache.binaries.end()) return it->second;
  for (const auto& [context, entry] : cache.contexts) {
    for (const auto& [program_key, program] : entry.programs) {
      if (program_key.second != hash || device_key(program_key.first) != key) continue;
      try {
        auto binary = std::make_shared<CachedBinary>();
        binary->payload = program_binary(program->program);
        binary->used_options = options_for(program_key.first, key, {});
        if (binary->payload.empty()) return nullptr;
        cache.binaries.emplace(where, binary);
        return binary;
      } catch (const std::exception& e) {
        log_error(true, "OpenCL program binary: %s", e.what());
        return nullptr;
      }
    }
  }
  return nullptr;
}

// The program for a source on one device, under cache_mutex: from a checked binary file in the
// cache folder when one is there; else from the binary of the program built on another context
// of the device (and that binary written to the folder at once); else compiled, its binary
// written in the background for the next process and context. On a driver that keeps its own
// compile cache neither binary is asked for: it is compiled, from the driver's cache when there.
cl_program load_or_build(cl_context context, cl_device_id device, const std::string& text, std::uint64_t hash,
                         const std::string& source_name, const std::string& kernel_name) {
  const DeviceKey key = device_key(device);
  const std::string folder = program_cache_folder();
  // Files are named by the text itself: a kernel file may carry a different text in a later
  // build, and a name made from its path would then serve a stale binary.
  const BinaryCacheKey cache_key = cache_key_of(key, hash);
  std::string path;
  if (!folder.empty()) {
    path = binary_cache_path(folder, hash, key.name);
    if (auto binary = read_binary_cache(path, cache_key)) {
      if (cl_program program = build_from_binary(context, device, *binary)) {
        log_info("OpenCL program loaded from binary cache: %s", path.c_str());
        caches().device_options.try_emplace(key, binary->used_options);
        return program;
      }
      discard_binary_cache(path, "the driver refused the binary");
    }
  }
  // A driver with its own cache is asked for no binary: that compiles every kernel of the program
  // once more, while the source build of another context is found in the driver's cache.
  const bool writes = writes_binaries(device, key);
  if (auto binary = writes ? binary_from_other_context(key, hash) : nullptr) {
    if (cl_program program = build_from_binary(context, device, *binary)) {
      log_info("OpenCL program %s made from the binary of another context on %s", source_name.c_str(),
               key.name.c_str());
      if (!path.empty() && write_binary_cache(path, cache_key, binary->used_options, binary->payload)) {
        log_info("OpenCL program binary written: %s", path.c_str());
      }
      return program;
    }
    caches().binaries.erase({key, hash});
  }
  mark_device_busy();
  std::string used_options;
  cl_program program =
      build_from_source(context, device, key, text, folder, source_name, kernel_name, used_options);
  mark_device_busy();
  log_info("OpenCL program %s built from source on %s (%zu bytes of source)", source_name.c_str(),
           key.name.c_str(), text.size());
  if (!path.empty() && writes) write_binary_cache_later(program, path, cache_key, used_options);
  return program;
}

// The cache's entry for a context, made (and the context retained) on first use; the context
// used longest ago is let go when the cache is full.
ContextEntry& context_entry(cl_context context) {
  Caches& cache = caches();
  auto it = cache.contexts.find(context);
  if (it == cache.contexts.end()) {
    if (cache.contexts.size() >= kMaxProgramContexts) {
      auto oldest = std::min_element(cache.contexts.begin(), cache.contexts.end(), [](const auto& a, const auto& b) {
        return a.second.last_use < b.second.last_use;
      });
      const cl_context released = oldest->first;
      // Kernels still held by functions stay alive with them (and keep their context).
      cache.contexts.erase(oldest);
      clReleaseContext(released);
    }
    clRetainContext(context);
    it = cache.contexts.emplace(context, ContextEntry{}).first;
  }
  it->second.last_use = ++cache.uses;
  return it->second;
}

}  // namespace

KernelHandle::~KernelHandle() {
  if (kernel) clReleaseKernel(kernel);
}

std::size_t program_cache_context_count() {
  std::lock_guard lock(cache_mutex());
  return caches().contexts.size();
}

bool driver_keeps_compile_cache(cl_device_id device) {
  cl_platform_id platform = nullptr;
  if (clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr) != CL_SUCCESS) return false;
  std::size_t size = 0;
  if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, nullptr, &size) != CL_SUCCESS || size == 0) return false;
  std::string name(size, '\0');
  if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, size, name.data(), nullptr) != CL_SUCCESS) return false;
  if (name.c_str() != std::string_view("Portable Computing Language")) return false;
  const char* cache = std::getenv("POCL_KERNEL_CACHE");
  return !(cache && std::string_view(cache) == "0");
}

void write_binaries_despite_driver_cache(bool write) { g_write_despite_driver_cache.store(write); }

std::string build_options_for(cl_device_id device) {
  std::lock_guard lock(cache_mutex());
  return options_for(device, device_key(device), program_cache_folder());
}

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
  function.kernel_owner.reset();
  const Context& context = *function.context;
  std::lock_guard lock(cache_mutex());
  ContextEntry& entry = context_entry(context.context);

  const auto kernel_key = std::make_pair(context.device, function.kernel_name);
  if (auto found = entry.kernels.find(kernel_key); found != entry.kernels.end()) {
    // A name that failed before gives a function whose binding reports the null kernel.
    function.kernel_owner = found->second;
    function.kernel = found->second ? found->second->kernel : nullptr;
    function.encoder = std::make_shared<CommandEncoder>(function.kernel, &function);
    return;
  }

  // The kernel's own stage program, or for a library path the text carried under that name. A
  // name no kernel file defines is remembered as failed without building anything.
  const std::string library_path = function.library_path.empty() ? get_lib_path() : function.library_path;
  std::string text, source_name;
  std::uint64_t hash = 0;
  if (library_path.empty()) {
    const ProgramSource* stage = stage_program_for(function.kernel_name);
    if (!stage) {
      entry.kernels.emplace(kernel_key, nullptr);
      throw std::runtime_error("Unable to create kernel for: " + function.kernel_name);
    }
    text = stage->text;
    hash = stage->hash;
    source_name = stage->name;
  } else {
    text = load_source_by_symbol(library_path);
    hash = fnv1a_64(text);
    source_name = library_path;
  }

  const auto program_key = std::make_pair(context.device, hash);
  auto program = entry.programs.find(program_key);
  if (program == entry.programs.end()) {
    auto handle = std::make_shared<ProgramHandle>(
        load_or_build(context.context, context.device, text, hash, source_name, function.kernel_name));
    program = entry.programs.emplace(program_key, std::move(handle)).first;
  }

  cl_int status = CL_SUCCESS;
  cl_kernel kernel = clCreateKernel(program->second->program, function.kernel_name.c_str(), &status);
  std::shared_ptr<KernelHandle> handle;
  if (status == CL_SUCCESS && kernel) handle = std::make_shared<KernelHandle>(kernel);
  // A failed name is remembered too: later functions of that name report the null kernel when
  // they bind, without another attempt.
  entry.kernels.emplace(kernel_key, handle);
  if (!handle) throw std::runtime_error("Unable to create kernel for: " + function.kernel_name);
  function.kernel_owner = handle;
  function.kernel = handle->kernel;
  function.encoder = std::make_shared<CommandEncoder>(function.kernel, &function);
}

cl_event enqueue_dispatch(const impl::Function& function, const ComputeSize& size) {
  cl_uint dims = 3;
  if (size.grid.depth == 1 && size.block.depth == 1) {
    dims = (size.grid.height == 1 && size.block.height == 1) ? 1 : 2;
  }
  const std::size_t global[3] = {size.grid.width, size.grid.height, size.grid.depth};
  const std::size_t local[3] = {size.block.width, size.block.height, size.block.depth};
  cl_event event = nullptr;
  begin_device_work();
  const cl_int status = clEnqueueNDRangeKernel(function.context->command_queue, function.kernel, dims, nullptr,
                                               global, local, 0, nullptr, &event);
  function.context->last_status = status;
  // The run counts until it completes (background binary writes wait for an idle device).
  if (status != CL_SUCCESS ||
      clSetEventCallback(event, CL_COMPLETE, [](cl_event, cl_int, void*) { end_device_work(); }, nullptr) !=
          CL_SUCCESS) {
    end_device_work();
  }
  if (status != CL_SUCCESS) {
    throw std::runtime_error("Unable to enqueue kernel: " + function.kernel_name +
                             " error code: " + std::to_string(status));
  }
  return event;
}

}  // namespace tessaran::opencl
