// The grain noise of the kernels written out on the host, with the exact sine rounded to float.
// The hashes amplify last-bit differences of sin, so a device's pattern is another draw of the
// same noise: tests compare statistics, never texels.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tessaran::test::grain_host {

inline std::uint32_t mix(std::uint32_t v) {
  v += v << 10;
  v ^= v >> 6;
  v += v << 3;
  v ^= v >> 11;
  v += v << 15;
  return v;
}

inline float fract(float v) { return v - std::floor(v); }

// random() of the four-component value (x, y, z, w).
inline float random(float x, float y, float z, float w) {
  const std::uint32_t h = std::bit_cast<std::uint32_t>(x) ^ mix(std::bit_cast<std::uint32_t>(y)) ^
                          mix(std::bit_cast<std::uint32_t>(z)) ^ mix(std::bit_cast<std::uint32_t>(w));
  return std::bit_cast<float>((mix(h) & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
}

// x of snoise(t, (x, y, z, w)); its y and z are the same value.
inline float snoise_x(float t, float x, float y, float z, float w) {
  const float r = random(x, y, z, w), d = t - r;
  const float q = random(r + d * (t * x), r + d * (t * y), r + d * (t * z), r + d * (t * w));
  return std::floor(fract(0.5f * q) * 7.0f) * q - 1.0f;
}

inline float rnm(float tx, float ty, float t) {
  return static_cast<float>(std::sin(static_cast<double>((tx + t) * 12.9898f + (ty + t) * 78.233f))) * 43758.5453f;
}

inline float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

// pnoise3D((px, py, z_layer), t, unit) of an integer layer at a point in lattice units.
inline float layer(float px, float py, float z_layer, float t, float unit) {
  const float flx = std::floor(px), fly = std::floor(py);
  const float fx = px - flx, fy = py - fly;
  const float ix = unit * flx + 0.5f * unit, iy = unit * fly + 0.5f * unit;
  const float z = unit * z_layer + 0.5f * unit;
  auto key = [&](float cx, float cy) { return 2.0f * fract(1.3647f * rnm(cx, cy, t)) - 1.0f; };
  auto corner = [&](float k, float dx, float dy) {
    const float n = rnm(k, z, t);
    return ((2.0f * fract(n) - 1.0f) * 4.0f - 1.0f) * dx + ((2.0f * fract(1.2154f * n) - 1.0f) * 4.0f - 1.0f) * dy;
  };
  const float n00 = corner(key(ix, iy), fx, fy), n10 = corner(key(ix + unit, iy), fx - 1.0f, fy);
  const float n01 = corner(key(ix, iy + unit), fx, fy - 1.0f);
  const float n11 = corner(key(ix + unit, iy + unit), fx - 1.0f, fy - 1.0f);
  const float ux = fade(fx), uy = fade(fy);
  const float a = n00 + (n10 - n00) * ux, b = n01 + (n11 - n01) * ux;
  return a + (b - a) * uy;
}

}  // namespace tessaran::test::grain_host
