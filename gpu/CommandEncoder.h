#pragma once
// Binds kernel arguments by index and plans dispatch sizes. Every Function owns one encoder;
// encoder blocks (Function::execute) receive it. Each binding hands clSetKernelArg exactly the
// bytes the OpenCL C parameter expects (gpu/kernels/types.cl, gpu/GpuTypes.h).
#include <armadillo>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/Math.h"
#include "gpu/GpuTypes.h"

namespace tessaran {

class TextureHolder;
class MemoryHolder;

// A planned dispatch: global range, work-group shape and the number of groups of the 2D plan.
struct ComputeSize {
  struct Extent {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    std::uint64_t depth = 1;
  };
  Extent grid;
  Extent block;
  std::uint64_t threads_in_grid = 0;
};

using bool2 = std::array<bool, 2>;
using bool3 = std::array<bool, 3>;
using bool4 = std::array<bool, 4>;
using int2 = std::array<std::int32_t, 2>;
using int3 = std::array<std::int32_t, 3>;
using int4 = std::array<std::int32_t, 4>;
using uint2 = std::array<std::uint32_t, 2>;
using uint3 = std::array<std::uint32_t, 3>;
using uint4 = std::array<std::uint32_t, 4>;

class CommandEncoder {
 public:
  // Work items an encoder block asks to cover.
  using Size = ComputeSize::Extent;

  virtual std::size_t max_workgroup_size() const = 0;
  virtual ComputeSize plan_dispatch(const std::shared_ptr<TextureHolder>& texture) const = 0;
  virtual ComputeSize plan_dispatch(const Size& size) const = 0;
  virtual ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const = 0;
  // Kernels whose work-items each compute a strip of one row by hand: groups one row high, as
  // wide as the device runs them best. width counts work-items (strips), not texels.
  virtual ComputeSize plan_strips(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const = 0;

  virtual void bind_value(const TSRN_StreamSpace& value, std::uint32_t index) = 0;
  virtual void bind_value(const bool4& value, std::uint32_t index) = 0;
  virtual void bind_value(const bool3& value, std::uint32_t index) = 0;
  virtual void bind_value(const bool2& value, std::uint32_t index) = 0;
  virtual void bind_value(const int4& value, std::uint32_t index) = 0;
  virtual void bind_value(const int3& value, std::uint32_t index) = 0;
  virtual void bind_value(const int2& value, std::uint32_t index) = 0;
  virtual void bind_value(const uint4& value, std::uint32_t index) = 0;
  virtual void bind_value(const uint3& value, std::uint32_t index) = 0;
  virtual void bind_value(const uint2& value, std::uint32_t index) = 0;
  // Matrices go in Armadillo's storage order; the kernels read that order row by row.
  virtual void bind_value(const arma::fmat::fixed<4, 4>& value, std::uint32_t index) = 0;
  // Nine floats in storage order as three padded float3 rows: 48 bytes, the kernels' float3x3.
  virtual void bind_value(const arma::fmat::fixed<3, 3>& value, std::uint32_t index) = 0;
  virtual void bind_value(const arma::fmat::fixed<2, 2>& value, std::uint32_t index) = 0;
  virtual void bind_value(const math::float4& value, std::uint32_t index) = 0;
  // x, y, z and a zero: a float3 is 16 bytes in OpenCL C.
  virtual void bind_value(const math::float3& value, std::uint32_t index) = 0;
  virtual void bind_value(const math::float2& value, std::uint32_t index) = 0;
  virtual void bind_value(float value, std::uint32_t index) = 0;
  virtual void bind_value(std::uint32_t value, std::uint32_t index) = 0;
  virtual void bind_value(std::uint16_t value, std::uint32_t index) = 0;
  virtual void bind_value(std::uint8_t value, std::uint32_t index) = 0;
  virtual void bind_value(std::int32_t value, std::uint32_t index) = 0;
  virtual void bind_value(std::int16_t value, std::uint32_t index) = 0;
  virtual void bind_value(std::int8_t value, std::uint32_t index) = 0;
  virtual void bind_value(char value, std::uint32_t index) = 0;
  // A 32-bit int 0 or 1 (OpenCL C has no bool kernel parameters).
  virtual void bind_value(bool value, std::uint32_t index) = 0;
  virtual void bind_bytes(const void* data, std::size_t size, std::uint32_t index) = 0;
  virtual void bind_memory(const std::shared_ptr<MemoryHolder>& memory, std::uint32_t index) = 0;
  virtual void bind_texture(const std::shared_ptr<TextureHolder>& texture, std::uint32_t index) = 0;
  virtual ~CommandEncoder() = default;

  // Any other record with a fixed layout (a host mirror of a TSRN_ struct) binds as its bytes.
  template <typename T>
    requires(std::is_trivially_copyable_v<T> && std::is_class_v<T>)
  void bind_struct(const T& value, std::uint32_t index) {
    bind_bytes(&value, sizeof(T), index);
  }
};

}  // namespace tessaran
