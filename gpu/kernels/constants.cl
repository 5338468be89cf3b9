#include "gpu/kernels/opencl/opencl.cl"

__constant float3 kZVQ_Y_YUV_factor = (float3)(0.2125f, 0.7154f, 0.0721f);
__constant float3 kZVQ_Y_YCbCr_factor = (float3)(0.299f, 0.587f, 0.114f);
__constant float3 kZVQ_Y_mean_factor = (float3)(0.3333f, 0.3333f, 0.3333f);
__constant float kZVQ_Std_Gamma = 2.2f;
__constant float kZVQ_RGB2SRGB_Gamma = 2.4f;
__constant float kZVQ_Cielab_X = 95.047f;
__constant float kZVQ_Cielab_Y = 100.000f;
__constant float kZVQ_Cielab_Z = 108.883f;
__constant float4 kZVQ_HSV_K0 = (float4)(0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f);
__constant float4 kZVQ_HSV_K1 = (float4)(0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f);
// Hue bands in degrees: fade-in start, full start, full end, fade-out end.
__constant float4 kZVQ_Reds = (float4)(315.0f, 345.0f, 15.0f, 45.0f);
__constant float4 kZVQ_Yellows = (float4)(15.0f, 45.0f, 75.0f, 105.0f);
__constant float4 kZVQ_Greens = (float4)(75.0f, 105.0f, 135.0f, 165.0f);
__constant float4 kZVQ_Cyans = (float4)(135.0f, 165.0f, 195.0f, 225.0f);
__constant float4 kZVQ_Blues = (float4)(195.0f, 225.0f, 255.0f, 285.0f);
__constant float4 kZVQ_Magentas = (float4)(255.0f, 285.0f, 315.0f, 345.0f);
__constant float kZVQ_COLOR_TEMP = 5000.0f;
__constant float kZVQ_COLOR_TINT = 0.0f;
__constant uint ieeeMantissa = 0x007FFFFFu;
__constant uint ieeeOne = 0x3F800000u;
