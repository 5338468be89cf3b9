/*
 * Turns a format's pixel corners into the picture window's centre and extent, and from these the
 * zooms and fitted texture size the overscan stage uses. cover_zoom is the base: gate_scale and
 * lens_zoom pass it as a range endpoint to RangedValue, and fitted_desc uses gate_scale when not
 * fitting to height.
 */
#include "framework/gates/GateGeometry.h"

#include <algorithm>
#include <cmath>

#include "framework/gates/GateCatalogue.h"
#include "framework/states/Overscan.h"

namespace tessaran {

math::float2 GateGeometry::window_values(const GateGeometry& g) {
  return math::float2((g.top_right.x + g.top_left.x) * 0.5f / g.frame_size.x,
                      (g.bottom_left.y + g.top_left.y) * 0.5f / g.frame_size.y);
}

math::float2 GateGeometry::window_extent(const GateGeometry& g) {
  return math::float2(g.top_right.x - g.top_left.x, g.bottom_left.y - g.top_left.y);
}

// Because d is target width over source width, sx reduces to source width over window width.
// Example: Super 35mm (a 2870 x 2154 window in 4096 x 2254) onto 1920 x 1080 gives sx ≈ 1.427, sy
// ≈ 1.070, so s = 1.427; the centre x ≈ 0.5017 gives k ≈ 1.041, so the result is ≈ 1.486.
float GateGeometry::cover_zoom(const OverscanBundleDefinition& format, GateSize target, GateSize source) {
  const float d = target.width / source.width;
  const math::float2 extent = window_extent(format.geometry);
  const float sx = target.width / (d * extent.x);
  const float sy = target.height / (extent.y * d);
  const float s = sx >= sy ? sx : sy;
  const math::float2 centre = window_values(format.geometry);
  const float k = std::max(std::sqrt(std::fabs(centre.x - 0.5f)) + 1.0f, std::sqrt(std::fabs(centre.y - 0.5f)) + 1.0f);
  return s * k;
}

float GateGeometry::gate_scale(const OverscanBundleDefinition& format, const states::Overscan& settings,
                               GateSize target, GateSize source) {
  const RangedValue scale{settings.scale.value, settings.scale.min, settings.scale.max, 1.0f,
                          cover_zoom(format, target, source)};
  return scale.mapped();
}

float GateGeometry::lens_zoom(const OverscanBundleDefinition& format, const states::Overscan& settings,
                              GateSize target, GateSize source) {
  const float z = cover_zoom(format, target, source);
  // Folds the zoom to at most 1. A zero, negative or NaN zoom falls back to 1 instead of being
  // divided by.
  const float q = z > 0.0f ? std::min(z, 1.0f / z) : 1.0f;
  const RangedValue zoom{settings.lens_zoom.value, settings.lens_zoom.min, settings.lens_zoom.max, 1.0f, q};
  return zoom.mapped(true);
}

TextureDesc GateGeometry::fitted_desc(const OverscanBundleDefinition& format, const states::Overscan& settings,
                                      const TextureDesc& target, const TextureDesc& source, bool fit_to_height) {
  TextureDesc fitted = source;
  const float tw = static_cast<float>(target.width), th = static_cast<float>(target.height);
  const float sw = static_cast<float>(source.width), sh = static_cast<float>(source.height);
  // Example: a 4096 x 2254 gate on a 1920 x 1080 target becomes 1962 x 1080 here, or 1920 x 1056
  // below with a gate scale of 1. Every other description field stays as in the source.
  if (fit_to_height) {
    fitted.height = target.height;
    fitted.width = static_cast<std::uint64_t>(std::floor(sw * th / sh));
  } else {
    const float e = gate_scale(format, settings, size_of(target), size_of(source));
    fitted.height = static_cast<std::uint64_t>(std::floor((tw / sw) * sh * e));
    fitted.width = static_cast<std::uint64_t>(std::floor(e * tw));
  }
  return fitted;
}

}  // namespace tessaran
