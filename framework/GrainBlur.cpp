#include "framework/GrainBlur.h"

#include <array>

#include "framework/GrainTextures.h"
#include "gpu/BlurWeights.h"
#include "gpu/FastBlur.h"
#include "gpu/PassKernel.h"
#include "gpu/UnaryKernel.h"

namespace tessaran {

std::vector<float> grain_softening_weights(float radius) {
  std::vector<float> weights = make_bspline_weights(radius);
  // The curve is symmetric about the centre tap: cutting a zero from each end keeps it centred.
  std::size_t cut = 0;
  while (weights.size() > 2 * cut + 1 && weights[cut] == 0.0f && weights[weights.size() - 1 - cut] == 0.0f) ++cut;
  return std::vector<float>(weights.begin() + static_cast<std::ptrdiff_t>(cut),
                            weights.end() - static_cast<std::ptrdiff_t>(cut));
}

bool grain_softening_needed(float radius, std::int32_t resolution_type) {
  if (!(radius > 0.0f)) return false;
  if (resolution_type != 0) return true;
  return grain_softening_weights(radius).size() > 1;
}

namespace {

// The optical resolution of the colour channels with the trimmed lists; alpha is copied.
UnaryKernel::Options softening_options(float radius) {
  const auto weights = [](int channel, std::vector<float>& list, const std::any& user_data) {
    list = channel < 3 ? grain_softening_weights(std::any_cast<float>(user_data)) : std::vector<float>{1.0f};
    return 1.0f;
  };
  UnaryKernel::Options options;
  options.row_weights = weights;
  options.column_weights = weights;
  options.user_data = radius;
  options.edge_mode = TSRN_ADDRESS_CLAMP;
  return options;
}

}  // namespace

void soften_for_grain(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                      bool wait_until_completed, const std::string& library_path) {
  if (!grain_softening_needed(radius, resolution_type)) {
    if (source != destination)
      PassKernel(command_queue, source, destination, wait_until_completed, library_path).process();
    return;
  }
  if (resolution_type != 0) {
    FastBlur(command_queue, source, destination, radius, 0, wait_until_completed, library_path).process();
    return;
  }
  UnaryKernel blur(command_queue, source, destination, softening_options(radius), ChannelTransform{},
                   wait_until_completed, library_path);
  // No intermediate image is lent: the rows then stay in float planes of a buffer between the
  // passes, which the column pass reads sixteen columns per vector load (about a quarter less
  // than an image read texel by texel). The buffer comes from the grain pool: made per frame,
  // the mapping of its pages on first touch cost about as much as the passes at 2160p.
  blur.set_planes_factory(
      [](void* queue, std::size_t length) { return grain_texture_pool().lend_buffer(queue, length); });
  blur.process();
}

GrainFrame grain_frame(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                       bool wait_until_completed, const std::string& library_path) {
  if (!grain_softening_needed(radius, resolution_type) && source != destination) return {source, nullptr};
  auto softened = grain_texture_pool().take(command_queue, softened_frame_desc(destination->get_desc()),
                                            GrainTextureRole::frame);
  soften_for_grain(command_queue, source, softened, radius, resolution_type, wait_until_completed, library_path);
  return {softened, softened};
}

}  // namespace tessaran
