#pragma once
// The gate layer of the overscan: one image of the whole film gate (its four edge pieces and
// the perforation strips, transparent where the picture shows) and one mask of the perforation
// holes, drawn together by "kernel_tessaran_overscan" from the pieces the gate cache supplies.
#include <memory>
#include <string>

#include "framework/gates/GateCatalogue.h"
#include "framework/states/Overscan.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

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

class OverscanAssembleKernel : public Kernel {
 public:
  OverscanAssembleKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> gate_left,
                         std::shared_ptr<TextureHolder> gate_right, std::shared_ptr<TextureHolder> gate_top,
                         std::shared_ptr<TextureHolder> gate_bottom, std::shared_ptr<TextureHolder> perforation_left,
                         std::shared_ptr<TextureHolder> perforation_right, const overscan_params_t& params,
                         bool wait_until_completed = false, const std::string& library_path = "");

  using Kernel::process;
  void process() override;
  // The perforation mask of the last run (null before the first).
  const std::shared_ptr<TextureHolder>& get_mask() const { return mask_; }

 private:
  overscan_params_t params_;
  std::shared_ptr<TextureHolder> gate_left_, gate_right_, gate_top_, gate_bottom_;
  std::shared_ptr<TextureHolder> perforation_left_, perforation_right_;
  std::shared_ptr<TextureHolder> mask_;
  std::shared_ptr<MemoryHolder> params_buffer_;
};

class OverscanAssembler {
 public:
  struct GateLayer {
    std::shared_ptr<TextureHolder> image;
    std::shared_ptr<TextureHolder> mask;
  };

  // Only the picture's command queue and description are used.
  OverscanAssembler(std::shared_ptr<TextureHolder> picture, std::shared_ptr<const OverscanBundleDefinition> format,
                    const states::Overscan& overscan);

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
};

}  // namespace tessaran
