#pragma once
// The two images of the false-colour legend, drawn at build time and carried in the module:
// the grey ramp that is false-coloured with the frame, and the scale panel drawn over it.
// Both are 3840 x 2160 RGBA; the three size variants of each family hold the same image.
#include <span>

#include "framework/OverlayImageCache.h"

namespace tessaran::overlay {

class false_color_gradient_image : public image_cache {
 public:
  static constexpr std::int32_t kFamily = 3;
  // The process-wide cache.
  static false_color_gradient_image& instance();

  using image_cache::get;
  std::shared_ptr<TextureHolder> get(void* command_queue, int size_index, const states::StreamSpace& space) override;

 private:
  false_color_gradient_image();
};

class false_color_scale_image : public image_cache {
 public:
  static constexpr std::int32_t kFamily = 2;
  static false_color_scale_image& instance();

  using image_cache::get;
  std::shared_ptr<TextureHolder> get(void* command_queue, int size_index, const states::StreamSpace& space) override;

 private:
  false_color_scale_image();
};

// The tables: {0, "<family>_1k"}, {1, "<family>_4k"}, {2, "<family>_8k"} with their PNG bytes.
std::span<const image_entry> false_color_gradient_table();
std::span<const image_entry> false_color_scale_table();

}  // namespace tessaran::overlay
