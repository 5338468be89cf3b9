/*
 * Applies the printer colour head and split toning. The stored State is turned into Settings on
 * every pass and bound, together with the overscan mask, to the colour-head kernel. update only
 * copies the State, so a change shows at the next process without rebuilding anything.
 */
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

ColorHeadKernel::Settings ColorHeadKernel::settings_of(const State& state) {
  const auto& head = state.print_options.color_head;
  const auto& toning = state.print_options.toning;
  // With toning off, shadows, midtones and highlights all become 0 instead of their slider values.
  const float toned = toning.enabled ? 1.0f : 0.0f;
  return Settings{head.yellow.mapped(),
                  head.magenta.mapped(),
                  head.cyan.mapped(),
                  1.0f,  // compensation
                  head.preserve_exposure.mapped(),
                  toning.shadows.mapped() * toned,
                  toning.midtones.mapped() * toned,
                  toning.highlights.mapped() * toned,
                  head.blending.opacity.mapped(),
                  static_cast<std::int32_t>(head.preserve_density ? TSRN_Color : TSRN_Normal)};
}

std::shared_ptr<TextureHolder> ColorHeadKernel::mask() {
  if (overscan_mask_) return overscan_mask_;
  // The placeholder is made once, on first need, and then reused. It borrows the source's format,
  // or a default description when there is no source yet.
  if (!no_mask_) {
    TextureDesc desc = get_source() ? get_source()->get_desc() : TextureDesc{};
    desc.width = 1;
    desc.height = 1;
    desc.depth = 1;
    desc.label = "ColorHead no mask";
    no_mask_ = TextureHolder::Make(get_command_queue(), desc);
  }
  return no_mask_;
}

void ColorHeadKernel::bind_arguments(CommandEncoder& encoder) {
  const Settings s = settings_of(state_);
  // Slots 2 to 12 follow the Settings field order, with the mask first.
  encoder.bind_texture(mask(), 2);
  encoder.bind_value(s.yellow, 3);
  encoder.bind_value(s.magenta, 4);
  encoder.bind_value(s.cyan, 5);
  encoder.bind_value(s.compensation, 6);
  encoder.bind_value(s.preserve_exposure, 7);
  encoder.bind_value(s.shadows, 8);
  encoder.bind_value(s.midtones, 9);
  encoder.bind_value(s.highlights, 10);
  encoder.bind_value(s.opacity, 11);
  encoder.bind_value(s.blending, 12);
}

}  // namespace tessaran
