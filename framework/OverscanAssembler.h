#pragma once
// The gate layer of the overscan: the pieces of one gate frame and two perforation strips from
// the gate cache, with the parameters that say how the overscan kernel draws them (which strips
// show, where the right one sits, the exposure).
#include <cstdint>
#include <memory>

#include "framework/gates/GateCache.h"
#include "framework/gates/GateCatalogue.h"
#include "framework/states/Overscan.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// Host mirror of the kernel's overscan_params_t (framework/shaders/shared/OverscanParams.cl):
// 68 bytes of fields; OpenCL pads the record to 72 for its float2 members, and so does this.
struct overscan_params_t {
  struct gate_t {
    float l_offset[2] = {0, 0};
    float r_offset[2] = {0, 0};
    float t_offset[2] = {0, 0};
    float b_offset[2] = {0, 0};
  } gate;
  struct perforation_t {
    float l_offset[2] = {0, 0};
    float r_offset[2] = {0, 0};
    float left_opacity = 1.0f;
    float right_opacity = 1.0f;
    float exposure = 0.0f;
    float pad = 0.0f;
  } perforation;
  float opacity = 1.0f;
  float tail = 0.0f;  // OpenCL's padding
};
static_assert(sizeof(overscan_params_t) == 72);

class OverscanAssembler {
 public:
  struct GateLayer {
    std::shared_ptr<const OverscanSplit> gate;
    std::shared_ptr<const PerfSplit> left_strip;
    std::shared_ptr<const PerfSplit> right_strip;
    overscan_params_t params;
  };

  // Only the picture's command queue and description are used. The seed and the frame time
  // choose the gate and perforation frames.
  OverscanAssembler(std::shared_ptr<TextureHolder> picture, std::shared_ptr<const OverscanBundleDefinition> format,
                    const states::Overscan& overscan, std::int32_t seed = 0, double frame_time = 0.0);

  // Null when the cache has no gate split with both side pieces or no perforation strip.
  std::shared_ptr<GateLayer> layer();

  // The kernel parameters for a gate frame `gate_width` wide whose right strip is
  // `right_strip_width` wide.
  static overscan_params_t make_params(const OverscanBundleDefinition& format, const states::Overscan& overscan,
                                       std::uint64_t gate_width, std::uint64_t right_strip_width);

 private:
  std::shared_ptr<TextureHolder> picture_;
  std::shared_ptr<const OverscanBundleDefinition> format_;
  states::Overscan overscan_;
  std::int32_t seed_;
  double frame_time_;
};

}  // namespace tessaran
