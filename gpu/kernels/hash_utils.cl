#include "gpu/kernels/opencl/opencl.cl"
#include "gpu/kernels/constants.cl"

// The mixing steps of Bob Jenkins' one-at-a-time hash: equal inputs give equal values on every
// device, so noise seeded from texel coordinates and host seeds never flickers.
TSRN_OVERLOAD uint hash(uint x) {
  x += (x << 10u);
  x ^= (x >> 6u);
  x += (x << 3u);
  x ^= (x >> 11u);
  x += (x << 15u);
  return x;
}
TSRN_OVERLOAD uint hash(uint2 v) { return hash(v.x ^ hash(v.y)); }
TSRN_OVERLOAD uint hash(uint3 v) { return hash(v.x ^ hash(v.y) ^ hash(v.z)); }
TSRN_OVERLOAD uint hash(uint4 v) { return hash(v.x ^ hash(v.y) ^ hash(v.z) ^ hash(v.w)); }

// A float in [0, 1) from the 23 mantissa bits of m.
TSRN_INLINE float float_construct(uint m) {
  return as_float((m & ieeeMantissa) | ieeeOne) - 1.0f;
}

TSRN_OVERLOAD float random(float v) { return float_construct(hash(as_uint(v))); }
TSRN_OVERLOAD float random(float2 v) { return float_construct(hash(as_uint2(v))); }
TSRN_OVERLOAD float random(float3 v) {
  return float_construct(hash((uint3)(as_uint(v.x), as_uint(v.y), as_uint(v.z))));
}
TSRN_OVERLOAD float random(float4 v) { return float_construct(hash(as_uint4(v))); }
