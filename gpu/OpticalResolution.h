#pragma once
// Softens an image the way a lens or emulsion of limited resolving power would: a per-channel
// separable blur with the compact B-spline-shaped curve, always at full resolution.
#include <array>

#include "gpu/UnaryKernel.h"

namespace tessaran {

struct DeresolutionOptions {
  std::array<float, 4> amount{0.0f, 0.0f, 0.0f, 0.0f};  // spread of the curve in texels per channel
};

class OpticalResolution : public UnaryKernel {
 public:
  OpticalResolution(void* command_queue, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& amounts,
                    const ChannelTransform& transform = {}, std::int32_t edge_mode = TSRN_ADDRESS_CLAMP,
                    bool wait_until_completed = false, const std::string& library_path = "");
  // Without textures: set them with process(source, destination) or the setters.
  OpticalResolution(void* command_queue, const std::array<float, 4>& amounts, const ChannelTransform& transform = {},
                    std::int32_t edge_mode = TSRN_ADDRESS_CLAMP, bool wait_until_completed = false,
                    const std::string& library_path = "");
  // One amount for the colour channels; alpha gets amount 0 (a one-weight list: a copy).
  OpticalResolution(void* command_queue, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, float amount, const ChannelTransform& transform = {},
                    std::int32_t edge_mode = TSRN_ADDRESS_CLAMP, bool wait_until_completed = false,
                    const std::string& library_path = "");

  static float deresolution_weights(int channel, std::vector<float>& weights, const std::any& user_data);
};

}  // namespace tessaran
