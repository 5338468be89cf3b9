#pragma once
// The bloom's light layer, made from the reduced frame: the pixels whose luma reaches a
// threshold (and a falloff-weighted share of the others), blurred, brightened and darkened
// where an inverted, widely blurred copy of the thresholded image is dark.
#include <memory>
#include <string>

#include "gpu/Command.h"

namespace tessaran {

class FilmBloomEmitterKernel : public Kernel {
 public:
  struct Options {
    float upper_threshold = 0.6f;
    float blur_radius = 0.0f;
    float brightness = 0.0f;  // the light is scaled by 2^(2.5 brightness)
    float inverse_blur_radius = 0.0f;
    float falloff = 0.0f;
  };

  FilmBloomEmitterKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = "");

  using Kernel::process;
  void process() override;
  void bind_arguments(CommandEncoder& encoder) override;

  const Options& options() const { return options_; }
  // The widely blurred lights of the last run, which the brightness pass inverts into the mask:
  // at the wide blur's working size, read bilinearly at the source's size.
  std::shared_ptr<TextureHolder> blurred_lights() const { return blurred_lights_; }

 private:
  Options options_;
  std::shared_ptr<TextureHolder> blurred_lights_;
  std::shared_ptr<Kernel> brightness_pass_;  // brightness and inverse mask in one pass
};

}  // namespace tessaran
