/*
 * Builds the gate layer for one picture by asking the shared gate cache for a gate split and two
 * perforation strips, keyed by format, overscan settings, seed and frame time. It then derives the
 * kernel parameters from their sizes. The constructor only stores its inputs and all cache work
 * happens in layer(). layer() returns null at the first missing piece, so a caller gets either a
 * complete layer or none.
 */
#include "framework/OverscanAssembler.h"

#include <utility>

namespace tessaran {

OverscanAssembler::OverscanAssembler(std::shared_ptr<TextureHolder> picture,
                                     std::shared_ptr<const OverscanBundleDefinition> format,
                                     const states::Overscan& overscan, std::int32_t seed, double frame_time)
    : picture_(std::move(picture)), format_(std::move(format)), overscan_(overscan), seed_(seed),
      frame_time_(frame_time) {}

overscan_params_t OverscanAssembler::make_params(const OverscanBundleDefinition& format,
                                                 const states::Overscan& overscan, std::uint64_t gate_width,
                                                 std::uint64_t right_strip_width) {
  overscan_params_t params;
  // The right strip starts this fraction of the gate width from the left. For example, a 2048-wide
  // gate with a 128-wide strip gives 1 - 0.0625 = 0.9375. Every other offset keeps its zero
  // default.
  params.perforation.r_offset[0] = 1.0f - static_cast<float>(right_strip_width) / static_cast<float>(gate_width);
  bool left = format.negative_perforation.left, right = format.negative_perforation.right;
  // A flipped picture shows the film from the other side: the strips change sides.
  if (overscan.flip) std::swap(left, right);
  // Any perforation mode other than off shows a strip at full opacity. A side without perforation
  // in the format stays at 0 either way.
  const float shown = overscan.perforation_mode == states::kPerforationOff ? 0.0f : 1.0f;
  params.perforation.left_opacity = left ? shown : 0.0f;
  params.perforation.right_opacity = right ? shown : 0.0f;
  // The user's exposure and the format's own perforation exposure add.
  params.perforation.exposure = overscan.exposure + format.perforation_exposure;
  return params;
}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::layer() {
  if (!picture_ || !format_) return nullptr;
  void* queue = picture_->get_command_queue();
  const GateRequest request{format_, overscan_, seed_, frame_time_};
  const auto cache = gates_cache_instance();
  auto result = std::make_shared<GateLayer>();
  result->gate = cache->get(queue, picture_->get_desc(), false, request);
  // The strips are looked up from the side pieces' descriptions, so both pieces must exist before
  // that lookup.
  if (!result->gate || !result->gate->left || !result->gate->right) return nullptr;
  // The last argument picks the strip: 0 for the left, 1 for the right.
  result->left_strip = cache->get_perforation(queue, result->gate->left->get_desc(), true, request, 0);
  result->right_strip = cache->get_perforation(queue, result->gate->right->get_desc(), true, request, 1);
  if (!result->left_strip || !result->left_strip->texture || !result->right_strip || !result->right_strip->texture)
    return nullptr;
  result->params =
      make_params(*format_, overscan_, result->gate->desc.width, result->right_strip->texture->get_width());
  return result;
}

}  // namespace tessaran
