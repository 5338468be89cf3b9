#pragma once
// The pixel geometry of a gate format and the numbers the overscan stage derives from it: the
// picture window's centre and size, the zoom at which the window covers a frame, the gate and
// lens factors of the overscan settings, and the size a gate or perforation image is fitted to.
// All arithmetic is single precision.
#include "common/Math.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

struct OverscanBundleDefinition;
namespace states {
class Overscan;
}

// A width and height, as the first two fields of a texture description.
struct GateSize {
  float width = 0.0f;
  float height = 0.0f;
};

// Geometry of one format's gate images; pixel positions, origin at the first column of the
// first row, y growing downwards.
struct GateGeometry {
  math::float2 frame_size;
  math::float2 top_left;      // (x0, y0)
  math::float2 bottom_left;   // (x0, y1)
  math::float2 bottom_right;  // (x1, y1)
  math::float2 top_right;     // (x1, y0)

  // Centre of the picture window, normalised to the gate image (0 .. 1).
  static math::float2 window_values(const GateGeometry& geometry);
  // Width and height of the picture window in gate pixels.
  static math::float2 window_extent(const GateGeometry& geometry);
  // How much a gate image scaled to the target width must be enlarged for its window to cover
  // the whole target, raised further when the window is off-centre.
  static float cover_zoom(const OverscanBundleDefinition& format, GateSize target, GateSize source);
  // 1 at the settings' minimum scale, cover_zoom at their maximum.
  static float gate_scale(const OverscanBundleDefinition& format, const states::Overscan& settings,
                          GateSize target, GateSize source);
  // 1 at the settings' maximum lens zoom, min(z, 1/z) of the cover zoom z at their minimum.
  static float lens_zoom(const OverscanBundleDefinition& format, const states::Overscan& settings,
                         GateSize target, GateSize source);
  // The source description resized: to the target height (keeping the aspect) with the flag,
  // otherwise to the gate scale times the target width.
  static TextureDesc fitted_desc(const OverscanBundleDefinition& format, const states::Overscan& settings,
                                 const TextureDesc& target, const TextureDesc& source, bool fit_to_height);
};

inline GateSize size_of(const TextureDesc& desc) {
  return {static_cast<float>(desc.width), static_cast<float>(desc.height)};
}

}  // namespace tessaran
