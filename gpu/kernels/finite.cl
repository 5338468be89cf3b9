// What a finite texel is, for the stages that take frames from outside: NaN and infinities
// become 0 (a clamped infinity lights wide areas through the glows' blurs), finite values are
// clamped to the largest half float so that half-float textures stay finite.

#include "gpu/kernels/common.cl"

#define FINITE_SOURCE_LIMIT 65504.0f

// Finite by the bits (exponent not all ones): the programs are built with unsafe maths, under
// which a compiler may take isnan or isinf of a float as always false.
TSRN_INLINE int4 finite_components(float4 c) { return (as_int4(c) & (int4)(0x7fffffff)) < (int4)(0x7f800000); }

TSRN_INLINE float4 finite_texel(float4 c) {
  c = select((float4)(0.0f), c, finite_components(c));
  return clamp(c, -FINITE_SOURCE_LIMIT, FINITE_SOURCE_LIMIT);
}
