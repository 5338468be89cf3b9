/*
 * Defines each host constant as a function-local static. It is built on its first call and then
 * returned by reference for the rest of the run, so static initialisers in other files that use
 * one never meet an unconstructed object.
 */
#include "common/Math.h"

namespace tessaran::math {

const float3& kZVQ_Y_YUV_factor() { static const float3 v{0.2125f, 0.7154f, 0.0721f}; return v; }
const float3& kZVQ_Y_YCbCr_factor() { static const float3 v{0.299f, 0.587f, 0.114f}; return v; }
const float3& kZVQ_Y_mean_factor() { static const float3 v{0.3333f, 0.3333f, 0.3333f}; return v; }
const float4& kZVQ_HSV_K0() { static const float4 v{0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f}; return v; }
const float4& kZVQ_HSV_K1() { static const float4 v{0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f}; return v; }
// Each set steps by 30, and consecutive sets share two values; Magentas' last two open Reds, so
// the six sets close into a ring.
const float4& kZVQ_Reds() { static const float4 v{315, 345, 15, 45}; return v; }
const float4& kZVQ_Yellows() { static const float4 v{15, 45, 75, 105}; return v; }
const float4& kZVQ_Greens() { static const float4 v{75, 105, 135, 165}; return v; }
const float4& kZVQ_Cyans() { static const float4 v{135, 165, 195, 225}; return v; }
const float4& kZVQ_Blues() { static const float4 v{195, 225, 255, 285}; return v; }
const float4& kZVQ_Magentas() { static const float4 v{255, 285, 315, 345}; return v; }

}  // namespace tessaran::math
