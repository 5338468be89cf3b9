#pragma once
// Lays an image over the frame: the overlay is fitted into the destination (uniform scale,
// centred) and composited with an opacity, optionally mirrored ("kernel_overlay_image").
#include <memory>
#include <string>

#include "common/Math.h"
#include "gpu/Command.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

class OverlayKernel : public Kernel {
 public:
  struct Options {
    float opacity = 1.0f;
    bool is_h_flipped = false;
    bool is_v_flipped = false;
  };
  static_assert(sizeof(Options) == 8);

  OverlayKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
                const Options& options, int interpolation = TSRN_Bicubic, bool wait_until_completed = false,
                const std::string& library_path = "");
  ~OverlayKernel() override;

  // Replaces the overlay and fits it to the destination.
  void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
  // The Kernel setter, then the fit.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

  // Size and place of an overlay of ow x oh fitted into a destination of dw x dh: the largest
  // uniform scale that fits, floored to whole texels, centred.
  struct Fit {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    math::float2 offset;
  };
  static Fit fit_of(std::uint64_t dw, std::uint64_t dh, std::uint64_t ow, std::uint64_t oh);
  // The overlay resampled to width x height on the queue (its own description otherwise); the
  // overlay itself when it has that size already.
  static std::shared_ptr<TextureHolder> resized(void* command_queue, const std::shared_ptr<TextureHolder>& overlay,
                                                std::uint64_t width, std::uint64_t height, int interpolation,
                                                bool wait_until_completed);

  void set_options(const Options& options) { options_ = options; }
  const Options& get_options() const { return options_; }
  const std::shared_ptr<TextureHolder>& get_overlay() const { return overlay_; }
  // The overlay resized to fit the destination; empty until both exist.
  const std::shared_ptr<TextureHolder>& get_fitted_overlay() const { return fitted_; }
  // Destination texel of the fitted overlay's top-left corner.
  const math::float2& get_offset() const { return offset_; }

  void bind_arguments(CommandEncoder& encoder) override;
  // Throws std::runtime_error when there is no fitted overlay: the kernel object is shared, and
  // a dispatch without its overlay bound would read whatever image an earlier run left there.
  void process() override;
  using Kernel::process;

 private:
  void fit();

  std::shared_ptr<TextureHolder> overlay_;
  std::shared_ptr<TextureHolder> fitted_;
  int interpolation_;
  Options options_;
  math::float2 offset_;
};

}  // namespace tessaran
