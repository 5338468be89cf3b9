#pragma once
// Blends an overlay texture onto a source texture through an optional mask with one of the
// library's blend modes.
#include <cstdint>
#include <memory>

#include "gpu/Command.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

enum BlendingMode : std::int32_t {
  TSRN_Normal = 0,
  TSRN_Luminosity = 1,
  TSRN_Color = 2,
  TSRN_Mix = 3,
  TSRN_Overlay = 4,
  TSRN_Min = 5,
  TSRN_Max = 6,
  TSRN_Add = 7,
  TSRN_Subtract = 8,
};

class BlendKernel : public Kernel {
 public:
  // Without a mask a 1 x 1 white one is made: the result then depends on the opacity alone.
  // Sizes that differ from the destination are read with the interpolation mode; the mask is
  // always read bicubically.
  BlendKernel(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
              std::shared_ptr<TextureHolder> overlay, std::shared_ptr<TextureHolder> mask, float opacity,
              int mode = TSRN_Normal, int interpolation = TSRN_Bilinear, bool wait_until_completed = false,
              const std::string& library_path = "");
  ~BlendKernel() override;

  void set_amount(float opacity) { opacity_ = opacity; }
  void set_second_source(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }
  void set_mode(int mode) { mode_ = mode; }
  void set_mask(const std::shared_ptr<TextureHolder>& mask);
  float get_amount() const { return opacity_; }
  int get_mode() const { return mode_; }

  using Kernel::process;
  // Without an overlay nothing is dispatched (the kernel cannot run without its second image).
  void process() override;
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  std::shared_ptr<TextureHolder> overlay_;
  std::shared_ptr<TextureHolder> mask_;
  float opacity_;
  int mode_;
  int interpolation_;
};

}  // namespace tessaran
