#include "framework/GrainBlur.h"

#include <array>
#include <optional>

#include "framework/GrainTextures.h"
#include "gpu/BlurWeights.h"
#include "gpu/Channels.h"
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

namespace {
// The strips and the longest list of the row pass (UNARY_STRIP, UNARY_MAX_REACH of
// unary_kernels.cl).
constexpr std::uint64_t kRowStrip = 16;
constexpr std::size_t kRowMaxReach = 40;
}  // namespace

std::optional<GrainRows> grain_frame_rows(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                          const std::shared_ptr<TextureHolder>& destination, float radius,
                                          std::int32_t resolution_type, bool wait_until_completed,
                                          const std::string& library_path) {
  if (resolution_type != 0 || !grain_softening_needed(radius, resolution_type)) return std::nullopt;
  if (!source || !destination || source == destination || source->get_width() != destination->get_width() ||
      source->get_height() != destination->get_height() || source->get_type() != TextureDesc::type2D ||
      destination->get_type() != TextureDesc::type2D)
    return std::nullopt;
  const std::vector<float> weights = grain_softening_weights(radius);
  if (weights.size() / 2 > kRowMaxReach) return std::nullopt;

  const std::uint64_t w = source->get_width(), h = source->get_height();
  const std::uint64_t strips = (w + kRowStrip - 1) / kRowStrip;
  GrainRows rows;
  rows.stride = strips * kRowStrip;
  rows.planes = grain_texture_pool().lend_buffer(command_queue, 4 * rows.stride * h * sizeof(float));
  // Rows and columns take one list (soften_for_grain's weights callback gives both).
  rows.column_weights = MemoryHolder::Make(command_queue, weights.data(), weights.size() * sizeof(float));
  rows.column_count = static_cast<std::int32_t>(weights.size());
  const std::int32_t count = rows.column_count;
  const ChannelTransform none;
  StripFunction row_pass(command_queue, "kernel_convolve_rows_planes", wait_until_completed, library_path);
  row_pass.execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_memory(rows.planes, 1);
    encoder.bind_value(static_cast<std::int32_t>(rows.stride), 2);
    encoder.bind_value(static_cast<std::int32_t>(w), 3);
    encoder.bind_value(static_cast<std::int32_t>(h), 4);
    for (std::uint32_t i = 0; i < 4; ++i) encoder.bind_memory(rows.column_weights, 5 + i);
    // Alpha has no list: with keep set its plane holds it as read.
    encoder.bind_value(int4{count, count, count, 0}, 9);
    encoder.bind_value(static_cast<std::int32_t>(TSRN_ADDRESS_CLAMP), 10);
    encoder.bind_value(none.slope, 11);
    encoder.bind_value(none.offset, 12);
    encoder.bind_value(uint4{0u, 0u, 0u, 0u}, 13);
    encoder.bind_value(none.direction, 14);
    encoder.bind_value(none.type, 15);
    encoder.bind_value(static_cast<std::int32_t>(1), 16);
    return CommandEncoder::Size{strips, h, 1};
  });
  return rows;
}

}  // namespace tessaran
