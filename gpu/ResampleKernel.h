#pragma once
// Changes a texture's size with one of four reconstruction filters. Unlike the pass kernel it
// filters also when the sizes agree.
#include <cstdint>

#include "gpu/Command.h"

namespace tessaran {

enum InterpolationMode : std::int32_t {
  TSRN_Bilinear = 0,
  TSRN_Bicubic = 1,
  TSRN_Smooth_Bicubic = 2,
  TSRN_BoxAverage = 3,
};

class ResampleKernel : public Kernel {
 public:
  // A mode outside 0..3 falls back to bilinear.
  ResampleKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                 std::shared_ptr<TextureHolder> destination, int mode = TSRN_Bilinear,
                 bool wait_until_completed = false, const std::string& library_path = "");
  ~ResampleKernel() override;

  using Kernel::process;
  // The filters read a neighbourhood: a source that is also the destination is resampled
  // through a temporary texture.
  void process() override;

  // "kernel_bilinear", "kernel_bicubic", "kernel_smooth_bicubic", "kernel_box_average".
  static const std::string& kernel_name(int mode);
};

}  // namespace tessaran
