#pragma once
// The host colour-space record. It mirrors TSRN_StreamSpace of the kernels field for field
// (the command encoder packs it into the 240-byte GPU layout); the table slots additionally
// carry a pointer to table data that the record does not own.
#include <armadillo>
#include <cstdint>
#include <string>

#include "framework/assets/BuiltinLuts.h"

namespace tessaran::states {

enum TSRN_StreamSpace_Type : std::int32_t {
  TSRN_Pass = -1,
  TSRN_ColorSpace = 0,
  TSRN_Camera = 30,
};

// Column-major, as the encoder binds Armadillo matrices.
using Matrix4x4 = arma::fmat44;

// Host form of TSRN_GammaParameters (28 bytes on the GPU).
struct GammaParameters {
  std::uint32_t enabled = 0;
  float base = 0.0f;
  float lin_side_break = 0.0f;
  float lin_side_coeff = 0.0f;
  float lin_side_offset = 0.0f;
  float lin_side_slope = 0.0f;
  float gamma_side_break = 0.0f;

  bool operator==(const GammaParameters&) const = default;
};

// Host form of TSRN_LogParameters (44 bytes on the GPU).
struct LogParameters {
  std::uint32_t enabled = 0;
  float base = 0.0f;
  float log_side_slope = 0.0f;
  float log_side_offset = 0.0f;
  float lin_side_slope = 0.0f;
  float lin_side_offset = 0.0f;
  float lin_side_break = 0.0f;
  float log_side_break = 0.0f;
  float linear_slope = 0.0f;
  float linear_offset = 0.0f;
  float log2_base = 0.0f;

  bool operator==(const LogParameters&) const = default;
};

struct StreamSpaceParams {
  GammaParameters gamma;
  LogParameters log;

  bool operator==(const StreamSpaceParams&) const = default;
};

// Host form of TSRN_StreamSpace_TransformFunc.
struct TransformFunc {
  std::uint32_t is_identity = 1;
  Matrix4x4 cs_forward_matrix{arma::fill::eye};
  Matrix4x4 cs_inverse_matrix{arma::fill::eye};
  StreamSpaceParams cs_params;

  bool operator==(const TransformFunc& other) const;
};

// Host form of TSRN_StreamSpace_TransformLut; the slots are copies of built-in descriptors.
struct TransformLut {
  std::uint32_t is_identity = 1;
  LutParameters forward;
  LutParameters inverse;

  bool operator==(const TransformLut&) const = default;
};

struct StreamSpace {
  TSRN_StreamSpace_Type type = TSRN_ColorSpace;
  std::uint32_t expandable = 0;
  TransformFunc transform_func;
  TransformLut transform_lut;
  std::string id = "rec_709_g22";
  std::string name = "Rec.709";

  bool operator==(const StreamSpace&) const = default;
};

}  // namespace tessaran::states
