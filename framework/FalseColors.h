#pragma once
// The false-colour exposure display: every texel's luminance is replaced by one of 16 palette
// colours, and optionally a legend is drawn at the left of the frame (a grey ramp coloured by
// the same mapping, with a scale beside it). The base overlay carries the ramp.
#include <memory>
#include <string>

#include "gpu/MemoryHolder.h"
#include "gpu/OverlayKernel.h"

namespace tessaran {

namespace overlay {
class image_cache;
}

class FalseColorsKernel : public OverlayKernel {
 public:
  struct Options {
    bool scale_enabled = true;  // draw the legend
  };

  FalseColorsKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = "");
  // With the legend.
  FalseColorsKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = "");
  // The legend images from other caches than the process-wide ones; the caches must outlive
  // the kernel.
  FalseColorsKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, overlay::image_cache& gradient,
                    overlay::image_cache& scale, bool wait_until_completed = false,
                    const std::string& library_path = "");
  ~FalseColorsKernel() override;

  void set_options(const Options& options);
  const Options& get_options() const { return options_; }
  // Stores the destination and fetches and fits the legend images for its size.
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

  // With the legend: the ramp over the frame, the colours in place, the scale over them.
  // Without it (switched off, or an image missing or undecodable): the colours alone, from the
  // source into the destination.
  void process() override;
  using OverlayKernel::process;

  // The legend is drawn when switched on and both its images are fitted to the destination.
  bool draws_legend() const;
  // Size variant of the legend images for a destination width: 2 above 4096, 1 above 1024.
  static int size_index(std::uint64_t width);

 private:
  void fetch_legend();

  Options options_;
  overlay::image_cache& gradient_cache_;
  overlay::image_cache& scale_cache_;
  std::shared_ptr<MemoryHolder> color_map_;
  int levels_ = 16;
  std::shared_ptr<Kernel> false_color_;
  std::shared_ptr<OverlayKernel> scale_overlay_;
};

// The palette flattened to red, green, blue of entry 0, then of entry 1, ... (48 floats).
const float* false_color_map();

}  // namespace tessaran
