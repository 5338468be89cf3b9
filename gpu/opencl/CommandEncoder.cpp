/*
 * Binds arguments to one OpenCL kernel and plans the global and local sizes of its dispatches. The
 * constructor asks the device once for its type, the kernel's work-group limit and its preferred
 * multiple, and the plan_* methods turn these into a ComputeSize. CPU devices get a shape 16 items
 * on one side with the limit capped at 256; other devices get groups one preferred multiple wide.
 * Each bind_* call passes raw bytes or a cl_mem through clSetKernelArg and throws
 * std::runtime_error on failure. Textures bound between begin_dispatch and check_aliasing are
 * remembered, so check_aliasing can log or refuse one image bound to two arguments under the
 * process-wide policy.
 */
#include "gpu/opencl/CommandEncoder.h"

#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "common/Environment.h"
#include "common/Log.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/opencl/Impl.h"

namespace tessaran::opencl {

namespace {
// Cap on the work-group limit for CPU devices; 256 makes plan_compute_size choose 16 x 16.
constexpr std::size_t kCpuWorkGroupLimit = 256;

// -1 until the first question reads the environment.
std::atomic<int> g_aliasing_policy{-1};

// Read-only, or unknown when the program carries no argument information (the build options
// ask for it, so unknown is taken as written).
bool read_only_argument(cl_kernel kernel, std::uint32_t index) {
  cl_kernel_arg_access_qualifier access = CL_KERNEL_ARG_ACCESS_NONE;
  if (clGetKernelArgInfo(kernel, index, CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof(access), &access, nullptr) !=
      CL_SUCCESS) {
    return false;
  }
  return access == CL_KERNEL_ARG_ACCESS_READ_ONLY;
}
constexpr std::size_t kCpuStripGroup = 8;
}  // namespace

// Reads the environment lazily on first use. The compare-exchange keeps whichever value landed
// first: if set_aliasing_policy stored a policy while this thread read the environment, expected
// receives that stored value and it is returned instead.
AliasingPolicy aliasing_policy() {
  int policy = g_aliasing_policy.load();
  if (policy < 0) {
    policy = static_cast<int>(get_env("TESSARAN_GPU_ALIASING") == "refuse" ? AliasingPolicy::Refuse
                                                                          : AliasingPolicy::Log);
    int expected = -1;
    if (!g_aliasing_policy.compare_exchange_strong(expected, policy)) policy = expected;
  }
  return static_cast<AliasingPolicy>(policy);
}

// Overrides the environment at any time; once a value is stored, aliasing_policy never reads the
// environment again.
void set_aliasing_policy(AliasingPolicy policy) { g_aliasing_policy.store(static_cast<int>(policy)); }

// Compares every pair of recorded bindings, so n textures cost n(n-1)/2 checks. Example: arguments
// 2 and 5 bound to one image, with 5 declared write-only, yield the message "binds one image to
// arguments 2 and 5".
void CommandEncoder::check_aliasing() const {
  for (std::size_t i = 0; i < images_.size(); ++i) {
    for (std::size_t j = i + 1; j < images_.size(); ++j) {
      const auto [a, image_a] = images_[i];
      const auto [b, image_b] = images_[j];
      // The same index appears twice when one argument was rebound within a dispatch, because
      // images_ keeps both entries; that is not aliasing.
      if (image_a != image_b || a == b) continue;
      if (read_only_argument(kernel_, a) && read_only_argument(kernel_, b)) continue;
      const std::string text = "Kernel " + name() + " binds one image to arguments " + std::to_string(a) +
                               " and " + std::to_string(b) + ", one of them written";
      // Under Refuse the first offending pair throws, so later pairs go unchecked.
      if (aliasing_policy() == AliasingPolicy::Refuse) throw std::runtime_error(text);
      // Once per kernel: a chain that aliases does so on every frame. Dispatches hold the
      // dispatch lock, which guards the set.
      static std::set<std::string>* logged = new std::set<std::string>();
      if (logged->insert(name()).second) log_error(true, "%s", text.c_str());
    }
  }
}

namespace {
// Whole groups of bw x bh items covering width x height.
ComputeSize groups_of(std::uint64_t bw, std::uint64_t bh, std::uint64_t width, std::uint64_t height,
                      std::uint64_t depth) {
  // Rounds up to whole groups. Example: width 1080 with bw 16 gives gx = (1080 + 15) / 16 = 68, so
  // the grid spans 1088 items and the kernel sees 8 items past the edge.
  const std::uint64_t gx = (width + bw - 1) / bw;
  const std::uint64_t gy = (height + bh - 1) / bh;
  ComputeSize size;
  size.grid = {gx * bw, gy * bh, depth};
  size.block = {bw, bh, 1};
  // Holds the number of groups in one depth layer (gx * gy), not the number of work items.
  size.threads_in_grid = gx * gy;
  return size;
}
}  // namespace

// Examples: wg 256 gives 16 x 16; wg 1024 gives 64 x 16; wg 4096 gives 128 x 32; wg 8 gives 8 x 1;
// wg 0 gives 1 x 1.
ComputeSize plan_compute_size(std::size_t wg, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth) {
  std::uint64_t bw, bh;
  if (wg < 16) {
    bw = wg == 0 ? 1 : wg;
    bh = 1;
  } else if (wg <= 256) {
    bw = 16;
    // The division floors, so a limit that is not a multiple of 16 loses items: wg 100 gives 16 x
    // 6 = 96.
    bh = wg / 16;
  } else if (wg <= 1024) {
    bw = wg / 16;
    bh = 16;
  } else {
    bw = wg / 32;
    bh = 32;
  }
  return groups_of(bw, bh, width, height, depth);
}

// Example: wg 256 with multiple 32 gives 32 x 8. With wg 64 and multiple 32 it gives 32 x 2. With
// multiple 64 and wg 32 the width is clamped to 32 and the height to 1. With wg 0 it gives 1 x 1.
ComputeSize plan_preferred_groups(std::size_t wg, std::size_t multiple, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t depth) {
  const std::uint64_t limit = wg == 0 ? 1 : wg;
  std::uint64_t bw = multiple == 0 ? 1 : multiple;
  if (bw > limit) bw = limit;
  // The product bw * bh stays at or below 256 and at or below the limit, because bh is floored
  // from items / bw.
  const std::uint64_t items = limit < 256 ? limit : 256;
  const std::uint64_t bh = items / bw > 0 ? items / bw : 1;
  return groups_of(bw, bh, width, height, depth);
}

// Example: group width 32 and width 1000 give gx = 32 groups, a grid 1024 wide, and height rows of
// one-row groups; depth 0 is raised to 1.
ComputeSize plan_strip_groups(std::uint64_t group_width, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth) {
  const std::uint64_t bw = group_width == 0 ? 1 : group_width;
  const std::uint64_t gx = (width + bw - 1) / bw;
  ComputeSize size;
  size.block = {bw, 1, 1};
  size.grid = {gx * bw, height, depth == 0 ? 1 : depth};
  size.threads_in_grid = gx * height;
  return size;
}

// Examples: on a CPU device, wg 4 gives 4, while wg 0 or 256 gives 8. Elsewhere, multiple 32 with
// wg 16 gives 16, and wg 0 leaves the multiple unclamped.
std::uint64_t strip_group_width(bool cpu_device, std::size_t wg, std::size_t multiple) {
  if (cpu_device) return wg == 0 || wg >= kCpuStripGroup ? kCpuStripGroup : wg;
  const std::size_t width = multiple == 0 ? 1 : multiple;
  return wg != 0 && width > wg ? wg : width;
}

CommandEncoder::CommandEncoder(cl_kernel kernel, const impl::Function* function)
    : kernel_(kernel), function_(function) {
  query_device();
}

// With no kernel, function, context or device, this returns early and the defaults stand: not a
// CPU device, limit 0 and multiple 0, which plan 1 x 1 groups.
void CommandEncoder::query_device() {
  if (!kernel_ || !function_ || !function_->context || !function_->context->device) return;
  cl_device_id device = function_->context->device;
  cl_device_type type = 0;
  // The device type is a bit field, so a device reporting CPU among other bits counts as a CPU
  // device.
  cpu_device_ = clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) == CL_SUCCESS &&
                (type & CL_DEVICE_TYPE_CPU);
  // A failed query leaves 0, which plans one work item per group: slow but always valid.
  if (clGetKernelWorkGroupInfo(kernel_, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(workgroup_limit_),
                               &workgroup_limit_, nullptr) != CL_SUCCESS) {
    workgroup_limit_ = 0;
  }
  if (clGetKernelWorkGroupInfo(kernel_, device, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE,
                               sizeof(preferred_multiple_), &preferred_multiple_, nullptr) != CL_SUCCESS) {
    preferred_multiple_ = 0;
  }
}

const std::string& CommandEncoder::name() const { return function_->kernel_name; }

std::size_t CommandEncoder::max_workgroup_size() const { return workgroup_limit_; }

ComputeSize CommandEncoder::plan_dispatch(const std::shared_ptr<TextureHolder>& texture) const {
  return plan_dispatch(texture->get_width(), texture->get_height(), texture->get_depth());
}

ComputeSize CommandEncoder::plan_dispatch(const Size& size) const {
  return plan_dispatch(size.width, size.height, size.depth);
}

ComputeSize CommandEncoder::plan_dispatch(std::uint64_t width, std::uint64_t height,
                                          std::uint64_t depth) const {
  // CPU devices (PoCL) report work groups of 4096 items; their work-group function keeps every
  // item's private memory alive at once, which overflows the stack of kernels with private
  // arrays and leaves too few groups for the cores. 16 x 16 serves them better.
  if (cpu_device_) {
    // Example: a limit of 4096 is capped to 256, which plan_compute_size shapes as 16 x 16; a
    // limit below 256 passes through unchanged.
    return plan_compute_size(workgroup_limit_ > kCpuWorkGroupLimit ? kCpuWorkGroupLimit : workgroup_limit_, width,
                             height, depth);
  }
  return plan_preferred_groups(workgroup_limit_, preferred_multiple_, width, height, depth);
}

ComputeSize CommandEncoder::plan_strips(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return plan_strip_groups(strip_group_width(cpu_device_, workgroup_limit_, preferred_multiple_), width, height,
                           depth);
}

void CommandEncoder::bind_value(const TSRN_StreamSpace& value, std::uint32_t index) {
  bind_bytes(&value, sizeof(value), index);
}

// Each bool lane is widened to a 32-bit int.
void CommandEncoder::bind_value(const bool4& value, std::uint32_t index) {
  const std::int32_t v[4] = {value[0], value[1], value[2], value[3]};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const bool3& value, std::uint32_t index) {
  // A 3-element vector is sent as 4 elements with a zero last lane, because OpenCL 3-component
  // vectors take the size of 4-component ones.
  const std::int32_t v[4] = {value[0], value[1], value[2], 0};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const bool2& value, std::uint32_t index) {
  const std::int32_t v[2] = {value[0], value[1]};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const int4& value, std::uint32_t index) {
  bind_bytes(value.data(), 16, index);
}
void CommandEncoder::bind_value(const int3& value, std::uint32_t index) {
  const std::int32_t v[4] = {value[0], value[1], value[2], 0};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const int2& value, std::uint32_t index) {
  bind_bytes(value.data(), 8, index);
}
void CommandEncoder::bind_value(const uint4& value, std::uint32_t index) {
  bind_bytes(value.data(), 16, index);
}
void CommandEncoder::bind_value(const uint3& value, std::uint32_t index) {
  const std::uint32_t v[4] = {value[0], value[1], value[2], 0};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const uint2& value, std::uint32_t index) {
  bind_bytes(value.data(), 8, index);
}
void CommandEncoder::bind_value(const arma::fmat::fixed<4, 4>& value, std::uint32_t index) {
  bind_bytes(value.memptr(), 16 * sizeof(float), index);
}
void CommandEncoder::bind_value(const arma::fmat::fixed<3, 3>& value, std::uint32_t index) {
  // Armadillo stores column-major, so p[r * 3 + c] is value(c, r). Each padded row of m therefore
  // holds one column, the same column-after-column order the 4x4 and 2x2 overloads pass unchanged.
  float3x3 m{};
  const float* p = value.memptr();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.rows[r][c] = p[r * 3 + c];
    m.rows[r][3] = 0.0f;
  }
  bind_bytes(&m, sizeof(m), index);
}
void CommandEncoder::bind_value(const arma::fmat::fixed<2, 2>& value, std::uint32_t index) {
  bind_bytes(value.memptr(), 4 * sizeof(float), index);
}
void CommandEncoder::bind_value(const math::float4& value, std::uint32_t index) {
  const float v[4] = {value[0], value[1], value[2], value[3]};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const math::float3& value, std::uint32_t index) {
  const float v[4] = {value[0], value[1], value[2], 0.0f};
  bind_bytes(v, sizeof(v), index);
}
void CommandEncoder::bind_value(const math::float2& value, std::uint32_t index) {
  const float v[2] = {value[0], value[1]};
  bind_bytes(v, sizeof(v), index);
}
// The byte count must match the kernel's declared argument size; a mismatch makes clSetKernelArg
// fail, and bind_bytes then throws.
void CommandEncoder::bind_value(float value, std::uint32_t index) { bind_bytes(&value, 4, index); }
void CommandEncoder::bind_value(std::uint32_t value, std::uint32_t index) { bind_bytes(&value, 4, index); }
void CommandEncoder::bind_value(std::uint16_t value, std::uint32_t index) { bind_bytes(&value, 2, index); }
void CommandEncoder::bind_value(std::uint8_t value, std::uint32_t index) { bind_bytes(&value, 1, index); }
void CommandEncoder::bind_value(std::int32_t value, std::uint32_t index) { bind_bytes(&value, 4, index); }
void CommandEncoder::bind_value(std::int16_t value, std::uint32_t index) { bind_bytes(&value, 2, index); }
void CommandEncoder::bind_value(std::int8_t value, std::uint32_t index) { bind_bytes(&value, 1, index); }
void CommandEncoder::bind_value(char value, std::uint32_t index) { bind_bytes(&value, 1, index); }
void CommandEncoder::bind_value(bool value, std::uint32_t index) {
  // A bool is passed as a 4-byte int holding 0 or 1.
  const std::int32_t v = value ? 1 : 0;
  bind_bytes(&v, 4, index);
}

// Every bind_value overload ends here. It throws on a null kernel or null data, and otherwise
// reports the OpenCL status code when clSetKernelArg fails.
void CommandEncoder::bind_bytes(const void* data, std::size_t size, std::uint32_t index) {
  if (!kernel_) throw std::runtime_error("Unable to pass bytes to null kernel " + name());
  if (!data) {
    throw std::runtime_error("Unable to pass to kernel " + name() + " the memory object at index: " +
                             std::to_string(index));
  }
  const cl_int status = clSetKernelArg(kernel_, index, size, data);
  if (status != CL_SUCCESS) {
    throw std::runtime_error("Unable to pass to kernel " + name() + " bytes at index: " +
                             std::to_string(index) + ", error code: " + std::to_string(status));
  }
}

void CommandEncoder::bind_memory(const std::shared_ptr<MemoryHolder>& memory, std::uint32_t index) {
  if (!kernel_) throw std::runtime_error("Unable to pass memory to null kernel " + name());
  // An empty holder and a null handle both throw. Buffers are not recorded in images_, so
  // check_aliasing never sees them.
  cl_mem handle = memory ? static_cast<cl_mem>(memory->get_memory()) : nullptr;
  if (!handle || clSetKernelArg(kernel_, index, sizeof(cl_mem), &handle) != CL_SUCCESS) {
    throw std::runtime_error("Unable to pass to kernel " + name() + " the memory object at index: " +
                             std::to_string(index));
  }
}

void CommandEncoder::bind_texture(const std::shared_ptr<TextureHolder>& texture, std::uint32_t index) {
  if (!kernel_) throw std::runtime_error("Unable to pass texture to null kernel " + name());
  cl_mem handle = texture ? static_cast<cl_mem>(texture->get_memory()) : nullptr;
  if (!handle) {
    throw std::runtime_error("Unable to pass to kernel " + name() + " the memory object at index: " +
                             std::to_string(index));
  }
  if (clSetKernelArg(kernel_, index, sizeof(cl_mem), &handle) != CL_SUCCESS) {
    throw std::runtime_error("Unable to pass to kernel " + name() + " the texture buffer at index: " +
                             std::to_string(index));
  }
  // Recorded only after a successful bind, for check_aliasing; begin_dispatch must clear the list
  // before each dispatch binds, or pairs from the previous dispatch are compared too.
  images_.emplace_back(index, handle);
}

}  // namespace tessaran::opencl
