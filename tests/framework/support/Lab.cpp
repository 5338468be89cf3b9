/*
 * Converts between sRGB-encoded colours and CIE L*a*b* relative to D65 white, passing through
 * linear RGB and XYZ.
 */
#include "framework/support/Lab.h"

#include <algorithm>
#include <cmath>

namespace tessaran::test {
namespace {

// D65 white.
constexpr Vec3 kWhite = {95.047, 100.0, 108.883};

}  // namespace

// A linear segment below the threshold and a 1/2.4 power above it. srgb_decode inverts this at
// 0.04045.
double srgb_encode(double c) { return c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c; }
double srgb_decode(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

Vec3 lab_to_rgb_unclamped(const Vec3& lab) {
  const double fy = (lab[0] + 16.0) / 116.0, fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
  // Inverts the Lab companding: it cubes above the 0.008856 threshold and undoes the linear
  // segment below it.
  const auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
  // XYZ is scaled so that white's Y is 1, which is the scale the matrix below expects.
  const Vec3 xyz = {inv(fx) * kWhite[0] / 100.0, inv(fy) * kWhite[1] / 100.0, inv(fz) * kWhite[2] / 100.0};
  const double r = 3.2406 * xyz[0] - 1.5372 * xyz[1] - 0.4986 * xyz[2];
  const double g = -0.9689 * xyz[0] + 1.8758 * xyz[1] + 0.0415 * xyz[2];
  const double b = 0.0557 * xyz[0] - 0.2040 * xyz[1] + 1.0570 * xyz[2];
  return {srgb_encode(r), srgb_encode(g), srgb_encode(b)};
}

Vec3 lab_to_rgb(const Vec3& lab) {
  Vec3 rgb = lab_to_rgb_unclamped(lab);
  // Each channel is clamped on its own.
  for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
  return rgb;
}

Vec3 rgb_to_lab(const Vec3& rgb) {
  const double r = srgb_decode(rgb[0]), g = srgb_decode(rgb[1]), b = srgb_decode(rgb[2]);
  // This XYZ is on kWhite's 0..100 scale. For white (1, 1, 1), Y = 21.26 + 71.52 + 7.22 = 100, so
  // fy = 1 and L = 100.
  const Vec3 xyz = {41.24 * r + 35.76 * g + 18.05 * b, 21.26 * r + 71.52 * g + 7.22 * b,
                    1.93 * r + 11.92 * g + 95.05 * b};
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double fx = f(xyz[0] / kWhite[0]), fy = f(xyz[1] / kWhite[1]), fz = f(xyz[2] / kWhite[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

}  // namespace tessaran::test
