/*
 * Builds a per-channel separable blur on UnaryKernel. Each constructor packs the four amounts into
 * a DeresolutionOptions held as the options' user data. One static callback serves both rows and
 * columns, reading the channel's amount back out of that user data to build its weight list. The
 * single-amount and texture-less constructors both delegate to the array constructor.
 */
#include "gpu/OpticalResolution.h"

#include "gpu/BlurWeights.h"

namespace tessaran {

// Returns 1.0 in every case. The weights stay empty when user_data holds something other than a
// DeresolutionOptions, because the pointer form of any_cast then yields null. at(channel) throws
// std::out_of_range for a channel outside 0..3.
float OpticalResolution::deresolution_weights(int channel, std::vector<float>& weights, const std::any& user_data) {
  weights.clear();
  if (const auto* options = std::any_cast<DeresolutionOptions>(&user_data)) {
    weights = make_bspline_weights(options->amount.at(channel));
  }
  return 1.0f;
}

namespace {
UnaryKernel::Options deresolution_options(const std::array<float, 4>& amounts, std::int32_t edge_mode) {
  UnaryKernel::Options options;
  options.row_weights = OpticalResolution::deresolution_weights;
  options.column_weights = OpticalResolution::deresolution_weights;
  // The stored type must be exactly DeresolutionOptions, since deresolution_weights casts to that
  // type and to nothing else.
  options.user_data = DeresolutionOptions{amounts};
  options.edge_mode = edge_mode;
  return options;
}
}  // namespace

OpticalResolution::OpticalResolution(void* command_queue, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& amounts,
                                     const ChannelTransform& transform, std::int32_t edge_mode,
                                     bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, std::move(source), std::move(destination), deresolution_options(amounts, edge_mode),
                  transform, wait_until_completed, library_path) {}

// Delegates with null source and destination, so the textures have to be supplied before anything
// is processed.
OpticalResolution::OpticalResolution(void* command_queue, const std::array<float, 4>& amounts,
                                     const ChannelTransform& transform, std::int32_t edge_mode,
                                     bool wait_until_completed, const std::string& library_path)
    : OpticalResolution(command_queue, nullptr, nullptr, amounts, transform, edge_mode, wait_until_completed,
                        library_path) {}

// For example, amount 2.5 becomes {2.5, 2.5, 2.5, 0}: alpha gets amount 0.
OpticalResolution::OpticalResolution(void* command_queue, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, float amount,
                                     const ChannelTransform& transform, std::int32_t edge_mode,
                                     bool wait_until_completed, const std::string& library_path)
    : OpticalResolution(command_queue, std::move(source), std::move(destination),
                        std::array<float, 4>{amount, amount, amount, 0.0f}, transform, edge_mode,
                        wait_until_completed, library_path) {}

}  // namespace tessaran
