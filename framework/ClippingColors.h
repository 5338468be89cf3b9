#pragma once
// The clipping display: pure blue where the luminance is at or below the low threshold (crushed
// shadows), pure red where it is at or above the high one (blown highlights).
#include <memory>
#include <string>

#include "gpu/Command.h"

namespace tessaran {

class ClippingColorsKernel : public Kernel {
 public:
  struct Options {
    float low = 0.0f;
    float high = 1.0f;
  };
  static_assert(sizeof(Options) == 8);

  ClippingColorsKernel(void* command_queue, const Options& options,
                       std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination,
                       bool wait_until_completed = false, const std::string& library_path = "");
  // Thresholds 0 and 1: only luminances of 0 and below and of 1 and above are marked.
  ClippingColorsKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination,
                       bool wait_until_completed = false, const std::string& library_path = "");
  ~ClippingColorsKernel() override;

  void set_options(const Options& options) { options_ = options; }
  const Options& get_options() const { return options_; }

  void bind_arguments(CommandEncoder& encoder) override;

 private:
  Options options_;
};

}  // namespace tessaran
