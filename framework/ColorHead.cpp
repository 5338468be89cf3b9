#include "framework/ColorHead.h"

#include "gpu/BlendKernel.h"

namespace tessaran {

ColorHeadKernel::ColorHeadKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : StripKernel(command_queue, "kernel_color_head", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

ColorHeadKernel::~ColorHeadKernel() = default;

void ColorHeadKernel::bind_arguments(CommandEncoder& encoder) {
  std::shared_ptr<TextureHolder> mask = overscan_mask_;
  if (!mask) {
    if (!no_mask_) {
      TextureDesc desc = get_source()->get_desc();
      desc.width = 1;
      desc.height = 1;
      desc.depth = 1;
      desc.label = "ColorHead no mask";
      no_mask_ = TextureHolder::Make(get_command_queue(), desc);
    }
    mask = no_mask_;
  }
  const auto& head = state_.print_options.color_head;
  const auto& toning = state_.print_options.toning;
  const float toned = toning.enabled ? 1.0f : 0.0f;
  encoder.bind_texture(mask, 2);
  encoder.bind_value(head.yellow.mapped(), 3);
  encoder.bind_value(head.magenta.mapped(), 4);
  encoder.bind_value(head.cyan.mapped(), 5);
  encoder.bind_value(1.0f, 6);  // compensation
  encoder.bind_value(head.preserve_exposure.mapped(), 7);
  encoder.bind_value(toning.shadows.mapped() * toned, 8);
  encoder.bind_value(toning.midtones.mapped() * toned, 9);
  encoder.bind_value(toning.highlights.mapped() * toned, 10);
  encoder.bind_value(head.blending.opacity.mapped(), 11);
  encoder.bind_value(static_cast<std::int32_t>(head.preserve_density ? TSRN_Color : TSRN_Normal), 12);
}

}  // namespace tessaran
