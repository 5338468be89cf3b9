#include "framework/OverscanAssembler.h"

#include <utility>

#include "framework/gates/GateCache.h"

namespace tessaran {

OverscanAssembleKernel::OverscanAssembleKernel(
    void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> gate_left, std::shared_ptr<TextureHolder> gate_right,
    std::shared_ptr<TextureHolder> gate_top, std::shared_ptr<TextureHolder> gate_bottom,
    std::shared_ptr<TextureHolder> perforation_left, std::shared_ptr<TextureHolder> perforation_right,
    const overscan_params_t& params, bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_overscan", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      params_(params),
      gate_left_(std::move(gate_left)),
      gate_right_(std::move(gate_right)),
      gate_top_(std::move(gate_top)),
      gate_bottom_(std::move(gate_bottom)),
      perforation_left_(std::move(perforation_left)),
      perforation_right_(std::move(perforation_right)) {}

void OverscanAssembleKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  params_buffer_ = MemoryHolder::Make(get_command_queue(), &params_, sizeof params_);
  if (!mask_) {
    TextureDesc desc = destination->get_desc();
    desc.label = "Overscan perforation mask";
    mask_ = TextureHolder::Make(get_command_queue(), desc);
  }
  // A middle piece that the crop left empty is never read (the kernel's middle span is empty
  // then), but its argument still needs an image.
  const auto bound = [&](const std::shared_ptr<TextureHolder>& texture) {
    if (texture) return texture;
    TextureDesc one = destination->get_desc();
    one.width = one.height = 1;
    one.label = "Overscan empty piece";
    return TextureHolder::Make(get_command_queue(), one);
  };
  const auto top = bound(gate_top_), bottom = bound(gate_bottom_);
  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_texture(destination, 1);
    encoder.bind_texture(gate_left_, 2);
    encoder.bind_texture(gate_right_, 3);
    encoder.bind_texture(top, 4);
    encoder.bind_texture(bottom, 5);
    encoder.bind_texture(perforation_left_, 6);
    encoder.bind_texture(perforation_right_, 7);
    encoder.bind_texture(mask_, 8);
    encoder.bind_memory(params_buffer_, 9);
    return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
  });
}

OverscanAssembler::OverscanAssembler(std::shared_ptr<TextureHolder> picture,
                                     std::shared_ptr<const OverscanBundleDefinition> format,
                                     const states::Overscan& overscan)
    : picture_(std::move(picture)), format_(std::move(format)), overscan_(overscan) {}

overscan_params_t OverscanAssembler::make_params(const OverscanBundleDefinition& format,
                                                 const states::Overscan& overscan, std::uint64_t gate_width,
                                                 std::uint64_t right_strip_width) {
  overscan_params_t params;
  params.perforation.r_offset[0] = 1.0f - static_cast<float>(right_strip_width) / static_cast<float>(gate_width);
  bool left = format.negative_perforation.left, right = format.negative_perforation.right;
  // A flipped picture shows the film from the other side: the strips change sides.
  if (overscan.flip) std::swap(left, right);
  const float shown = overscan.perforation_mode == states::kPerforationOff ? 0.0f : 1.0f;
  params.perforation.left_opacity = left ? shown : 0.0f;
  params.perforation.right_opacity = right ? shown : 0.0f;
  params.perforation.exposure = overscan.exposure + format.perforation_exposure;
  return params;
}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::layer() {
  if (!picture_ || !format_) return nullptr;
  void* queue = picture_->get_command_queue();
  const GateRequest request{format_, overscan_};
  const auto cache = gates_cache_instance();
  const auto split = cache->get(queue, picture_->get_desc(), false, request);
  if (!split || !split->left || !split->right) return nullptr;
  const auto left = cache->get_perforation(queue, split->left->get_desc(), true, request);
  const auto right = cache->get_perforation(queue, split->right->get_desc(), true, request);
  if (!left || !left->texture || !right || !right->texture) return nullptr;

  const overscan_params_t params = make_params(*format_, overscan_, split->desc.width, right->texture->get_width());
  TextureDesc desc = split->desc;
  desc.label = "Overscan gate image";
  auto image = TextureHolder::Make(queue, desc);
  OverscanAssembleKernel kernel(queue, image, image, split->left, split->right, split->top, split->bottom,
                                left->texture, right->texture, params, false, "");
  kernel.process();
  auto result = std::make_shared<GateLayer>();
  result->image = image;
  result->mask = kernel.get_mask();
  return result;
}

}  // namespace tessaran
