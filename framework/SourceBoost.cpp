/*
 * Binds the developer settings of the stored State to the source-boost strip pass, filling slots 2
 * to 7. update() replaces that State, and the next bind uses the new values.
 */
#include "framework/SourceBoost.h"

namespace tessaran {

SourceBoost::SourceBoost(void* command_queue, const State& state,
                         std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                         const std::string& library_path)
    : StripKernel(command_queue, "kernel_tessaran_source_boost", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      state_(state) {}

SourceBoost::~SourceBoost() = default;

void SourceBoost::update(const State& state) { state_ = state; }

void SourceBoost::bind_arguments(CommandEncoder& encoder) {
  const auto& input = state_.input;
  const auto& developer = input.developer;
  // The compensation applies as stored, whether or not the exposure record is switched on.
  encoder.bind_value(input.camera.exposure.compensation, 2);
  encoder.bind_value(developer.contrast.mapped(), 3);
  encoder.bind_value(developer.midtone_point.mapped(), 4);
  encoder.bind_value(developer.color_contrast.mapped(), 5);
  encoder.bind_value(developer.color_boost.mapped(), 6);
  // The switch is bound as 1 or 0. The curve values above are bound whether it is on or off.
  encoder.bind_value(developer.enabled ? 1u : 0u, 7);
}

}  // namespace tessaran
