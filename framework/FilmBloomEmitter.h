#pragma once
// The bloom's light layer, made from the reduced frame: the pixels whose luma reaches a
// threshold (and a falloff-weighted share of the others), blurred, brightened and darkened
// where an inverted, widely blurred copy of the thresholded image is dark.
//
// Where the narrow blur fits the plane passes (FastBlur::plane_ready(), every radius of the
// stage) the chain runs on planes of floats in buffers and writes the lights once, at its end
// (FilmBloomEmitter.cl); the lights' alpha is then the frame's, since only their colour is
// blurred. Other radii, and a destination of another size than the frame, run the image passes
// (kernel_glowUpperThreshold, the fast blurs, kernel_glowBrightnessInverseMask), whose alpha is
// the blurred alpha of the frame.
#include <memory>
#include <string>

#include "gpu/Command.h"

namespace tessaran {

class FastBlur;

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
  void process_planes(const FastBlur& narrow);
  void process_images();

  Options options_;
  std::shared_ptr<TextureHolder> blurred_lights_;
  std::shared_ptr<Kernel> brightness_pass_;  // brightness and inverse mask in one pass
};

}  // namespace tessaran
