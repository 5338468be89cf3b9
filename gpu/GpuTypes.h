#pragma once
// Host mirrors of the records that kernels take by value (gpu/kernels/types.cl,
// gpu/kernels/opencl/opencl_types.cl). Sizes and offsets are fixed here at compile time and
// checked against the device compiler by a probe kernel in the tests.
#include <cstddef>
#include <cstdint>

namespace tessaran {

// A 3x3 matrix as the kernels see it: three rows of float3, each 16 bytes in OpenCL C.
struct alignas(16) float3x3 {
  float rows[3][4];
};
static_assert(sizeof(float3x3) == 48);

struct TSRN_GammaParameters {
  std::uint32_t enabled = 0;
  float base = 0, lin_side_break = 0, lin_side_coeff = 0, lin_side_offset = 0, lin_side_slope = 0,
        gamma_side_break = 0;
};
static_assert(sizeof(TSRN_GammaParameters) == 28);

struct TSRN_LogParameters {
  std::uint32_t enabled = 0;
  float base = 0, log_side_slope = 0, log_side_offset = 0, lin_side_slope = 0, lin_side_offset = 0,
        lin_side_break = 0, log_side_break = 0, linear_slope = 0, linear_offset = 0, log2_base = 0;
};
static_assert(sizeof(TSRN_LogParameters) == 44);

struct TSRN_LutParameters {
  std::uint32_t enabled = 0, size = 0, channels = 0;
};
static_assert(sizeof(TSRN_LutParameters) == 12);

struct TSRN_TransformFunction {
  std::uint32_t is_identity = 1;
  float forward[16] = {};
  float inverse[16] = {};
  TSRN_GammaParameters gamma;
  TSRN_LogParameters log;
};

struct TSRN_TransformLut {
  std::uint32_t is_identity = 1;
  TSRN_LutParameters forward;
  TSRN_LutParameters inverse;
};

// -1 pass, 0 colour space, 30 camera.
struct TSRN_StreamSpace {
  std::int32_t type = -1;
  std::uint32_t expandable = 0;
  TSRN_TransformFunction function;
  TSRN_TransformLut lut;
};
static_assert(sizeof(TSRN_StreamSpace) == 240);
static_assert(offsetof(TSRN_StreamSpace, function) + offsetof(TSRN_TransformFunction, forward) == 12);
static_assert(offsetof(TSRN_StreamSpace, function) + offsetof(TSRN_TransformFunction, inverse) == 76);
static_assert(offsetof(TSRN_StreamSpace, function) + offsetof(TSRN_TransformFunction, gamma) == 140);
static_assert(offsetof(TSRN_StreamSpace, function) + offsetof(TSRN_TransformFunction, log) == 168);
static_assert(offsetof(TSRN_StreamSpace, lut) == 212);
static_assert(offsetof(TSRN_StreamSpace, lut) + offsetof(TSRN_TransformLut, forward) == 216);
static_assert(offsetof(TSRN_StreamSpace, lut) + offsetof(TSRN_TransformLut, inverse) == 228);

}  // namespace tessaran
