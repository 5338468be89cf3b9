#pragma once
#include <CL/cl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "gpu/CommandEncoder.h"

namespace tessaran::impl {
struct Function;
}

namespace tessaran::opencl {

// Work-group shape for a kernel whose work-group limit is wg: 16 wide up to 256 items, 16 high
// up to 1024, 32 high above that. Limits under 16 give one row of wg items (never a height of 0).
ComputeSize plan_compute_size(std::size_t wg, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth);

// What a dispatch that binds one image to two arguments, one of them written, meets. OpenCL
// leaves such a run undefined (a device may serve the reads from a cache the writes bypass),
// though a CPU device gives the expected result: the plug-in logs it once per kernel and runs
// it, a test run refuses it. The environment variable TESSARAN_GPU_ALIASING=refuse sets Refuse
// at the first dispatch; set_aliasing_policy overrides it.
enum class AliasingPolicy { Log, Refuse };
AliasingPolicy aliasing_policy();
void set_aliasing_policy(AliasingPolicy policy);
// Work-group shape for a GPU-like device: one group is the kernel's preferred multiple wide (the
// width the driver schedules in lock-step) and as many rows high as 256 items allow, never more
// than the kernel's limit wg. A multiple of 0 (unknown) counts as 1.
ComputeSize plan_preferred_groups(std::size_t wg, std::size_t multiple, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t depth);

// Strip kernels: groups of group_width work-items in one row (0 counts as 1).
ComputeSize plan_strip_groups(std::uint64_t group_width, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth);

// The group width of strip kernels on a device: 8 on CPU devices (measured fastest with PoCL:
// each item already fills the vector lanes, and narrow groups keep every core busy and each
// group's private state small); elsewhere the kernel's preferred multiple within its limit wg.
std::uint64_t strip_group_width(bool cpu_device, std::size_t wg, std::size_t multiple);

class CommandEncoder final : public tessaran::CommandEncoder {
 public:
  CommandEncoder(cl_kernel kernel, const impl::Function* function);

  std::size_t max_workgroup_size() const override;
  ComputeSize plan_dispatch(const std::shared_ptr<TextureHolder>& texture) const override;
  ComputeSize plan_dispatch(const Size& size) const override;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_strips(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;

  void bind_value(const TSRN_StreamSpace& value, std::uint32_t index) override;
  void bind_value(const bool4& value, std::uint32_t index) override;
  void bind_value(const bool3& value, std::uint32_t index) override;
  void bind_value(const bool2& value, std::uint32_t index) override;
  void bind_value(const int4& value, std::uint32_t index) override;
  void bind_value(const int3& value, std::uint32_t index) override;
  void bind_value(const int2& value, std::uint32_t index) override;
  void bind_value(const uint4& value, std::uint32_t index) override;
  void bind_value(const uint3& value, std::uint32_t index) override;
  void bind_value(const uint2& value, std::uint32_t index) override;
  void bind_value(const arma::fmat::fixed<4, 4>& value, std::uint32_t index) override;
  void bind_value(const arma::fmat::fixed<3, 3>& value, std::uint32_t index) override;
  void bind_value(const arma::fmat::fixed<2, 2>& value, std::uint32_t index) override;
  void bind_value(const math::float4& value, std::uint32_t index) override;
  void bind_value(const math::float3& value, std::uint32_t index) override;
  void bind_value(const math::float2& value, std::uint32_t index) override;
  void bind_value(float value, std::uint32_t index) override;
  void bind_value(std::uint32_t value, std::uint32_t index) override;
  void bind_value(std::uint16_t value, std::uint32_t index) override;
  void bind_value(std::uint8_t value, std::uint32_t index) override;
  void bind_value(std::int32_t value, std::uint32_t index) override;
  void bind_value(std::int16_t value, std::uint32_t index) override;
  void bind_value(std::int8_t value, std::uint32_t index) override;
  void bind_value(char value, std::uint32_t index) override;
  void bind_value(bool value, std::uint32_t index) override;
  void bind_bytes(const void* data, std::size_t size, std::uint32_t index) override;
  void bind_memory(const std::shared_ptr<MemoryHolder>& memory, std::uint32_t index) override;
  void bind_texture(const std::shared_ptr<TextureHolder>& texture, std::uint32_t index) override;

  cl_kernel kernel() const { return kernel_; }

  // Forgets the images of the last dispatch; called before a dispatch binds its arguments.
  void begin_dispatch() { images_.clear(); }
  // Checks the images bound since begin_dispatch: one image at two arguments of which one is
  // not read-only is logged or refused (std::runtime_error) by the aliasing policy.
  void check_aliasing() const;

 private:
  const std::string& name() const;

  // What the device says of this kernel, asked once when the encoder is made.
  void query_device();

  cl_kernel kernel_;
  const impl::Function* function_;
  std::vector<std::pair<std::uint32_t, cl_mem>> images_;  // argument index, image
  bool cpu_device_ = false;
  std::size_t workgroup_limit_ = 0;
  std::size_t preferred_multiple_ = 0;
};

}  // namespace tessaran::opencl
