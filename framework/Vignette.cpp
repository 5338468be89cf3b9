#include "framework/Vignette.h"

#include <cmath>
#include <cstdint>

namespace tessaran {

VignetteArguments vignette_arguments(const states::Vignette& vignette) {
  VignetteArguments a;
  // While the mask view is on or the centre is being dragged, the vignette shows as a hard
  // ring three stops down at full strength, so its size and place are easy to judge.
  const bool preview = vignette.mask_view.mode || vignette.position.in_progress;
  RangedValue feather = vignette.feather;
  if (preview) feather.value = feather.min;
  const float size = vignette.gradient.mapped();
  const float width = feather.mapped();
  constexpr float kEpsilon = 1.1920929e-7f;
  // A feather of 0 still gets an edge of 0.0011, not a division by zero in the step.
  const bool hard = std::fabs(width) <= kEpsilon;
  a.start_point = size - (hard ? 0.0001f : width);
  a.end_point = size + (hard ? 0.001f : width);
  a.center_point = math::float2((vignette.position.coord.x + 1.0f) * 0.5f, (vignette.position.coord.y + 1.0f) * 0.5f);
  a.ratio = (vignette.ratio.mapped() - 0.5f) * 2.0f;
  a.exposure = preview ? -3.0f : vignette.exposure.value;
  a.opacity = preview ? 1.0f : vignette.opacity.mapped();
  return a;
}

VignetteKernel::VignetteKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                               const std::string& library_path)
    : StripKernel(command_queue, "kernel_vignette", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

void VignetteKernel::bind_arguments(CommandEncoder& encoder) {
  const VignetteArguments a = vignette_arguments(state_.vignette_options);
  const auto source = get_source();
  // No film gate: the gate shift of the kernel is 0 and the region of interest is the frame.
  const std::int32_t width = source ? static_cast<std::int32_t>(source->get_width()) : 0;
  encoder.bind_value(a.center_point, 2);
  encoder.bind_value(a.start_point, 3);
  encoder.bind_value(a.end_point, 4);
  encoder.bind_value(a.exposure, 5);
  encoder.bind_value(a.ratio, 6);
  encoder.bind_value(a.opacity, 7);
  encoder.bind_value(std::int32_t{0}, 8);
  encoder.bind_value(std::int32_t{0}, 9);
  encoder.bind_value(std::int32_t{0}, 10);
  encoder.bind_value(std::int32_t{0}, 11);
  encoder.bind_value(width, 12);
  encoder.bind_value(math::float2(0.0f, 0.0f), 13);
  encoder.bind_value(math::float2(1.0f, 1.0f), 14);
}

}  // namespace tessaran
