#include "gpu/kernels/opencl/opencl.cl"

TSRN_INLINE float2 make_float2(float x, float y) { return (float2)(x, y); }
TSRN_INLINE float3 make_float3(float x, float y, float z) { return (float3)(x, y, z); }
TSRN_INLINE float4 make_float4(float x, float y, float z, float w) { return (float4)(x, y, z, w); }

TSRN_OVERLOAD float2 to_float2(float v) { return (float2)(v); }
TSRN_OVERLOAD float2 to_float2(int v) { return (float2)((float)v); }
TSRN_OVERLOAD float2 to_float2(uint v) { return (float2)((float)v); }
TSRN_OVERLOAD float2 to_float2(int2 v) { return convert_float2(v); }
TSRN_OVERLOAD float2 to_float2(uint2 v) { return convert_float2(v); }
TSRN_OVERLOAD float3 to_float3(float v) { return (float3)(v); }
TSRN_OVERLOAD float3 to_float3(int v) { return (float3)((float)v); }
TSRN_OVERLOAD float3 to_float3(uint v) { return (float3)((float)v); }
TSRN_OVERLOAD float3 to_float3(int3 v) { return convert_float3(v); }
TSRN_OVERLOAD float3 to_float3(uint3 v) { return convert_float3(v); }
TSRN_OVERLOAD float3 to_float3(float4 v) { return v.xyz; }
TSRN_OVERLOAD float4 to_float4(float v) { return (float4)(v); }
TSRN_OVERLOAD float4 to_float4(int v) { return (float4)((float)v); }
TSRN_OVERLOAD float4 to_float4(uint v) { return (float4)((float)v); }
TSRN_OVERLOAD float4 to_float4(int4 v) { return convert_float4(v); }
TSRN_OVERLOAD float4 to_float4(uint4 v) { return convert_float4(v); }
TSRN_OVERLOAD float4 to_float4(float3 v, float w) { return (float4)(v, w); }

TSRN_OVERLOAD int2 to_int2(int v) { return (int2)(v); }
TSRN_OVERLOAD int2 to_int2(uint v) { return (int2)((int)v); }
TSRN_OVERLOAD int2 to_int2(float v) { return (int2)((int)v); }
TSRN_OVERLOAD int2 to_int2(uint2 v) { return convert_int2(v); }
TSRN_OVERLOAD int2 to_int2(float2 v) { return convert_int2(v); }
TSRN_OVERLOAD int3 to_int3(int v) { return (int3)(v); }
TSRN_OVERLOAD int3 to_int3(uint v) { return (int3)((int)v); }
TSRN_OVERLOAD int3 to_int3(float v) { return (int3)((int)v); }
TSRN_OVERLOAD int3 to_int3(uint3 v) { return convert_int3(v); }
TSRN_OVERLOAD int3 to_int3(float3 v) { return convert_int3(v); }
TSRN_OVERLOAD int4 to_int4(int v) { return (int4)(v); }
TSRN_OVERLOAD int4 to_int4(uint v) { return (int4)((int)v); }
TSRN_OVERLOAD int4 to_int4(float v) { return (int4)((int)v); }
TSRN_OVERLOAD int4 to_int4(uint4 v) { return convert_int4(v); }
TSRN_OVERLOAD int4 to_int4(float4 v) { return convert_int4(v); }
TSRN_OVERLOAD uint2 to_uint2(uint v) { return (uint2)(v); }
TSRN_OVERLOAD uint2 to_uint2(int v) { return (uint2)((uint)v); }
TSRN_OVERLOAD uint2 to_uint2(float v) { return (uint2)((uint)v); }
TSRN_OVERLOAD uint2 to_uint2(int2 v) { return convert_uint2(v); }
TSRN_OVERLOAD uint2 to_uint2(float2 v) { return convert_uint2(v); }
TSRN_OVERLOAD uint3 to_uint3(uint v) { return (uint3)(v); }
TSRN_OVERLOAD uint3 to_uint3(int v) { return (uint3)((uint)v); }
TSRN_OVERLOAD uint3 to_uint3(float v) { return (uint3)((uint)v); }
TSRN_OVERLOAD uint3 to_uint3(int3 v) { return convert_uint3(v); }
TSRN_OVERLOAD uint3 to_uint3(float3 v) { return convert_uint3(v); }
TSRN_OVERLOAD uint4 to_uint4(uint v) { return (uint4)(v); }
TSRN_OVERLOAD uint4 to_uint4(int v) { return (uint4)((uint)v); }
TSRN_OVERLOAD uint4 to_uint4(float v) { return (uint4)((uint)v); }
TSRN_OVERLOAD uint4 to_uint4(int4 v) { return convert_uint4(v); }
TSRN_OVERLOAD uint4 to_uint4(float4 v) { return convert_uint4(v); }

// Component-wise helpers under their C names, for scalars and the three vector sizes.
#define TSRN_COMPONENTWISE_2(name, builtin)                                    \
  TSRN_OVERLOAD float name(float a, float b) { return builtin(a, b); }         \
  TSRN_OVERLOAD float2 name(float2 a, float2 b) { return builtin(a, b); }      \
  TSRN_OVERLOAD float3 name(float3 a, float3 b) { return builtin(a, b); }      \
  TSRN_OVERLOAD float4 name(float4 a, float4 b) { return builtin(a, b); }
#define TSRN_COMPONENTWISE_1(name, builtin)                  \
  TSRN_OVERLOAD float name(float a) { return builtin(a); }    \
  TSRN_OVERLOAD float2 name(float2 a) { return builtin(a); }  \
  TSRN_OVERLOAD float3 name(float3 a) { return builtin(a); }  \
  TSRN_OVERLOAD float4 name(float4 a) { return builtin(a); }

TSRN_COMPONENTWISE_2(fminf, fmin)
TSRN_COMPONENTWISE_2(fmaxf, fmax)
TSRN_COMPONENTWISE_2(fmodf, fmod)
TSRN_COMPONENTWISE_2(powf, pow)
TSRN_COMPONENTWISE_1(floorf, floor)
TSRN_COMPONENTWISE_1(log2f, log2)
TSRN_COMPONENTWISE_1(log10f, log10)

TSRN_OVERLOAD float fracf(float v) { return v - floor(v); }
TSRN_OVERLOAD float2 fracf(float2 v) { return v - floor(v); }
TSRN_OVERLOAD float3 fracf(float3 v) { return v - floor(v); }
TSRN_OVERLOAD float4 fracf(float4 v) { return v - floor(v); }
TSRN_OVERLOAD float fract(float v) { return v - floor(v); }
TSRN_OVERLOAD float2 fract(float2 v) { return v - floor(v); }
TSRN_OVERLOAD float3 fract(float3 v) { return v - floor(v); }

TSRN_OVERLOAD float lerp(float a, float b, float t) { return a + t * (b - a); }
TSRN_OVERLOAD float2 lerp(float2 a, float2 b, float t) { return a + t * (b - a); }
TSRN_OVERLOAD float3 lerp(float3 a, float3 b, float t) { return a + t * (b - a); }
TSRN_OVERLOAD float4 lerp(float4 a, float4 b, float t) { return a + t * (b - a); }

TSRN_OVERLOAD float3 abs(float3 v) { return fabs(v); }
TSRN_INLINE float3 reflect(float3 i, float3 n) { return i - 2.0f * n * dot(n, i); }
