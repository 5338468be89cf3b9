#include "gpu/OverlayKernel.h"

#include <cmath>
#include <stdexcept>

namespace tessaran {

OverlayKernel::OverlayKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                             std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
                             const Options& options, int interpolation, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, "kernel_overlay_image", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      interpolation_(interpolation),
      options_(options),
      offset_{0.0f, 0.0f} {
  set_overlay(overlay);
}

OverlayKernel::~OverlayKernel() = default;

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) {
  if (overlay == overlay_ && fitted_) {
    fit();  // keeps the fitted texture when the destination's size is unchanged
    return;
  }
  overlay_ = overlay;
  fitted_.reset();
  fit();
}

void OverlayKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
  fit();
}

void OverlayKernel::fit() {
  const auto destination = get_destination();
  if (!destination || !overlay_) return;
  const float dw = static_cast<float>(destination->get_width()), dh = static_cast<float>(destination->get_height());
  const float ow = static_cast<float>(overlay_->get_width()), oh = static_cast<float>(overlay_->get_height());
  const float m = std::min(dw / ow, dh / oh);
  const auto w = static_cast<std::uint64_t>(std::floor(ow * m));
  const auto h = static_cast<std::uint64_t>(std::floor(oh * m));
  offset_ = math::float2{(dw - static_cast<float>(w)) * 0.5f, (dh - static_cast<float>(h)) * 0.5f};
  // The kernel runs once per frame with the same destination: a fit of that size stands.
  if (fitted_ && fitted_->get_width() == w && fitted_->get_height() == h) return;
  fitted_.reset();
  if (w == 0 || h == 0) return;  // a destination too small to show any of the overlay
  TextureDesc desc = overlay_->get_desc();
  desc.width = w;
  desc.height = h;
  auto fitted = TextureHolder::Make(get_command_queue(), desc, nullptr);
  ResampleKernel(get_command_queue(), overlay_, fitted, interpolation_, is_wait_completed(), "").process();
  fitted_ = std::move(fitted);
}

void OverlayKernel::bind_arguments(CommandEncoder& encoder) {
  if (!fitted_) return;
  encoder.bind_texture(fitted_, 2);
  encoder.bind_value(options_.opacity, 3);
  encoder.bind_value(static_cast<std::uint32_t>(options_.is_h_flipped), 4);
  encoder.bind_value(static_cast<std::uint32_t>(options_.is_v_flipped), 5);
  encoder.bind_value(offset_, 6);
}

void OverlayKernel::process() {
  if (!fitted_) throw std::runtime_error("Unable to run kernel: " + get_name() + ": no overlay image");
  Kernel::process();
}

}  // namespace tessaran
