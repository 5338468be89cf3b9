#include "gpu/kernels/opencl/opencl.cl"

TSRN_INLINE float uint_as_float(uint v) { return as_float(v); }
TSRN_INLINE uint float_as_uint(float v) { return as_uint(v); }
TSRN_INLINE uint2 float2_as_uint2(float2 v) { return as_uint2(v); }
TSRN_INLINE uint3 float3_as_uint3(float3 v) { return (uint3)(as_uint(v.x), as_uint(v.y), as_uint(v.z)); }
TSRN_INLINE uint4 float4_as_uint4(float4 v) { return as_uint4(v); }
