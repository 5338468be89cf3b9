#pragma once
// CIE L*a*b* (D65) and the sRGB curve on the host, with the constants the kernels' shared colour
// conversion uses, for references of the stages that go through Lab.
#include <array>

namespace tessaran::test {

using Vec3 = std::array<double, 3>;

double srgb_encode(double c);
double srgb_decode(double c);

// sRGB-encoded RGB -> L*a*b*.
Vec3 rgb_to_lab(const Vec3& rgb);
// L*a*b* -> sRGB-encoded RGB, unclamped (so a caller can tell out-of-gamut colours) or clamped to [0, 1].
Vec3 lab_to_rgb_unclamped(const Vec3& lab);
Vec3 lab_to_rgb(const Vec3& lab);

}  // namespace tessaran::test
