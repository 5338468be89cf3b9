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
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

class FastBlur;

// The lights as three planes of half floats (red, green, blue) in one buffer, rows `stride`
// texels apart (a multiple of 16, the lanes past the width in the padding), plane c starting
// at c * stride * height: what the stage's masking and blend read instead of a texture.
struct BloomLightPlanes {
  std::shared_ptr<MemoryHolder> planes;
  int stride = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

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

  // The lights of the source's size into `lights` instead of the destination (the same values,
  // rounded to half floats as the texture holds them), the working planes lent by the working
  // pool. `luma`, when given (a plane of floats of the lights' stride and height), takes the
  // source's luminance as kernel_edges_luma computes it, so that a detector on the same frame
  // need not read it again. Returns false, touching nothing, where the narrow blur does not fit
  // the plane passes.
  bool process_to_planes(BloomLightPlanes& lights, const std::shared_ptr<MemoryHolder>& luma = nullptr);

  const Options& options() const { return options_; }
  // The widely blurred lights of the last run, which the brightness pass inverts into the mask:
  // at the wide blur's working size, read bilinearly at the source's size.
  std::shared_ptr<TextureHolder> blurred_lights() const { return blurred_lights_; }

 private:
  // The plane chain into the destination texture (lights null) or into lights' planes.
  void process_planes(const FastBlur& narrow, BloomLightPlanes* lights, const std::shared_ptr<MemoryHolder>& luma);
  void process_images();

  Options options_;
  std::shared_ptr<TextureHolder> blurred_lights_;
  std::shared_ptr<Kernel> brightness_pass_;  // brightness and inverse mask in one pass
};

}  // namespace tessaran
