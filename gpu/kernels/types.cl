#include "gpu/kernels/opencl/opencl.cl"

// Every struct here is bound from the host byte for byte (gpu/GpuTypes.h holds the host
// mirrors with their size checks). Matrices inside records are float arrays: a float16 member
// would be aligned to 64 bytes and move every field after it.

typedef enum { TSRN_ADDRESS_CLAMP = 0, TSRN_ADDRESS_BORDER = 1, TSRN_ADDRESS_WRAP = 2 } TSRN_EdgeMode;

typedef enum {
  TSRN_Normal = 0,
  TSRN_Luminosity = 1,
  TSRN_Color = 2,
  TSRN_Mix = 3,
  TSRN_Overlay = 4,
  TSRN_Min = 5,
  TSRN_Max = 6,
  TSRN_Add = 7,
  TSRN_Subtract = 8
} TSRN_BlendingMode;

typedef enum {
  TSRN_Bilinear = 0,
  TSRN_Bicubic = 1,
  TSRN_Smooth_Bicubic = 2,
  TSRN_BoxAverage = 3
} TSRN_InterpolationMode;

typedef enum { TSRN_Forward = 0, TSRN_Inverse = 1, TSRN_None = 2 } TSRN_TransformDirection;
typedef enum { TSRN_log_linear = 0, TSRN_pow_linear = 1 } TSRN_TransformType;

typedef struct {
  uint enabled;
  float base;
  float lin_side_break;
  float lin_side_coeff;
  float lin_side_offset;
  float lin_side_slope;
  float gamma_side_break;
} TSRN_GammaParameters;

typedef struct {
  uint enabled;
  float base;
  float log_side_slope;
  float log_side_offset;
  float lin_side_slope;
  float lin_side_offset;
  float lin_side_break;
  float log_side_break;
  float linear_slope;
  float linear_offset;
  float log2_base;
} TSRN_LogParameters;

typedef struct {
  uint enabled;
  uint size;
  uint channels;
} TSRN_LutParameters;

typedef enum {
  TSRN_StreamSpace_Pass = -1,
  TSRN_StreamSpace_ColorSpace = 0,
  TSRN_StreamSpace_Camera = 30
} TSRN_StreamSpace_Type;

typedef struct {
  uint is_identity;
  float forward[16];
  float inverse[16];
  TSRN_GammaParameters gamma;
  TSRN_LogParameters log;
} TSRN_TransformFunction;

typedef struct {
  uint is_identity;
  TSRN_LutParameters forward;
  TSRN_LutParameters inverse;
} TSRN_TransformLut;

typedef struct {
  int type;
  uint expandable;
  TSRN_TransformFunction function;
  TSRN_TransformLut lut;
} TSRN_StreamSpace;
