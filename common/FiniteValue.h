#pragma once
// The rule for float data that enters the film chain from outside (host frames, profile LUT
// tables): NaN and both infinities become 0 (an infinity is a fault of the data, not a
// brightness), finite values are clamped to +-65504, the largest half float, so that half-float
// textures stay finite too. Finite values inside that range pass bit for bit. Profile tables
// take a narrower bound (framework/catalogue/ProfileTable.h): the film stage raises their values
// to the third power. The kernels' form of the frames' rule is gpu/kernels/finite.cl.
#include <algorithm>
#include <cmath>

namespace tessaran {

inline constexpr float kLargestHalf = 65504.0f;

// The same rule with a bound of the caller's (profile tables take a narrower one).
inline float finite_value(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }

inline float finite_value(float v) { return finite_value(v, kLargestHalf); }

}  // namespace tessaran
