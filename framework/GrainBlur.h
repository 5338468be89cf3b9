#pragma once
// The softening both grain stages apply before their grain: the frame blurred to the film's
// resolving power.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// The optical-resolution weights (the B-spline curve of make_bspline_weights) of a radius with
// the zero taps at both ends cut off. At the grain's radii most of the list is zero (below a
// radius of about 0.67 only the centre is left) and each zero tap would still cost a read of
// every texel.
std::vector<float> grain_softening_weights(float radius);

// Whether softening by radius changes the frame at all: false for a radius of 0 or less and
// for an optical resolution whose list keeps only its centre.
bool grain_softening_needed(float radius, std::int32_t resolution_type);

// Optical resolution (a B-spline blur per colour channel) for negative film, a fast blur for
// positive film. When softening is not needed the source is copied (unless it is the
// destination), so the destination always holds the frame afterwards.
void soften_for_grain(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                      bool wait_until_completed, const std::string& library_path);

// The frame a grain stage reads while it writes `destination` (two different images): the
// source itself when the softening leaves it as it is, else the source softened into a texture
// of the grain pool, which `softened` then holds until the stage gives it back.
struct GrainFrame {
  std::shared_ptr<TextureHolder> frame;
  std::shared_ptr<TextureHolder> softened;
};
GrainFrame grain_frame(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                       bool wait_until_completed, const std::string& library_path);

// The softened frame half made: the optical resolution's row pass leaves the source's rows
// convolved in float planes (red, green, blue, then alpha as read; rows `stride` floats apart,
// planes stride * height apart), and a reader convolves down the columns with column_weights
// (unary_column_sum, edges clamped) as it reads them. That saves the column pass writing an
// image and the reader's image reads of it; the sums are those of soften_for_grain.
struct GrainRows {
  std::shared_ptr<MemoryHolder> planes;  // lent by the grain pool: drop after the reader was enqueued
  std::uint64_t stride = 0;
  std::shared_ptr<MemoryHolder> column_weights;
  std::int32_t column_count = 0;
};

// Runs the row pass when the softening is the optical resolution (negative film) of a source of
// the destination's size; nothing (and no result) when softening is not needed, is the fast
// blur, or the frames differ in size: then grain_frame applies.
std::optional<GrainRows> grain_frame_rows(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                          const std::shared_ptr<TextureHolder>& destination, float radius,
                                          std::int32_t resolution_type, bool wait_until_completed,
                                          const std::string& library_path);

}  // namespace tessaran
