/*
 * Keeps a copy of the overlay resampled to fit the destination and binds it, together with the
 * opacity, flip flags and centring offset, for the overlay kernel. Both set_overlay and
 * set_destination call fit(), so fitted_ and offset_ follow the latest overlay and destination
 * pair. The copy is rebuilt only when the fitted size changes. process() refuses to dispatch while
 * there is no fitted copy.
 */
#include "gpu/OverlayKernel.h"

#include <algorithm>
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
  // fitted_ starts empty, so this takes the replacing branch; with no destination yet, fit()
  // returns early and leaves fitted_ empty.
  set_overlay(overlay);
}

OverlayKernel::~OverlayKernel() = default;

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) {
  // When the overlay is unchanged and a fit exists, fit() is rerun only to track the destination,
  // which may have been resized.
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

// For example, a 1920 x 1080 destination and a 1000 x 1000 overlay give m = min(1.92, 1.08) =
// 1.08, a fit of 1080 x 1080 and an offset of (420, 0).
OverlayKernel::Fit OverlayKernel::fit_of(std::uint64_t dw, std::uint64_t dh, std::uint64_t ow, std::uint64_t oh) {
  const float fdw = static_cast<float>(dw), fdh = static_cast<float>(dh);
  const float fow = static_cast<float>(ow), foh = static_cast<float>(oh);
  const float m = std::min(fdw / fow, fdh / foh);
  Fit fit;
  fit.width = static_cast<std::uint64_t>(std::floor(fow * m));
  fit.height = static_cast<std::uint64_t>(std::floor(foh * m));
  fit.offset = math::float2{(fdw - static_cast<float>(fit.width)) * 0.5f, (fdh - static_cast<float>(fit.height)) * 0.5f};
  return fit;
}

std::shared_ptr<TextureHolder> OverlayKernel::resized(void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                                                      std::uint64_t width, std::uint64_t height, int interpolation,
                                                      bool wait_until_completed) {
  // The reconstruction filters smooth even at equal size; an overlay that fits already is
  // shown texel for texel.
  if (overlay->get_width() == width && overlay->get_height() == height) return overlay;
  TextureDesc desc = overlay->get_desc();
  desc.width = width;
  desc.height = height;
  auto texture = TextureHolder::Make(command_queue, desc, nullptr);
  ResampleKernel(command_queue, overlay, texture, interpolation, wait_until_completed, "").process();
  return texture;
}

void OverlayKernel::fit() {
  const auto destination = get_destination();
  if (!destination || !overlay_) return;
  const Fit fit = fit_of(destination->get_width(), destination->get_height(), overlay_->get_width(),
                         overlay_->get_height());
  // The offset is updated even when the cached copy is reused, because the destination can change
  // while the fitted size stays the same.
  offset_ = fit.offset;
  // The kernel runs once per frame with the same destination: a fit of that size stands.
  if (fitted_ && fitted_->get_width() == fit.width && fitted_->get_height() == fit.height) return;
  fitted_.reset();
  // The offset keeps its value here, but fitted_ stays empty, so process() will throw.
  if (fit.width == 0 || fit.height == 0) return;  // a destination too small to show any of the overlay
  fitted_ = resized(get_command_queue(), overlay_, fit.width, fit.height, interpolation_, is_wait_completed());
}

void OverlayKernel::bind_arguments(CommandEncoder& encoder) {
  // Nothing is bound without a fitted copy; process() throws before a dispatch can reach this
  // point.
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
