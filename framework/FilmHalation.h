#pragma once
// Halation: the bright parts of the frame are isolated at a working height of about
// `basic_size` lines, spread with a blur that is widest in red, narrower in green and absent in
// blue, and laid back onto the full-size frame with a warm cast.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "gpu/CommandEncoder.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

class Function;
class MemoryHolder;

// Blur radii and dilation of one run, in working texels.
struct HalationRadii {
  float r1 = 0.0f;                    // red of the mask and the first halation blur
  float r2 = 0.0f;                    // green: r1 * hue
  std::array<float, 2> second{};      // red and green of the second halation blur
  int dilation = 0;                   // half-width of the dilation of the mask
  std::array<float, 2> first_slope{}; // log slopes of red and green in the first two blurs
};

// The radii of a run whose working texture is `working_height` lines high.
HalationRadii halation_radii(const states::Halation& halation, float working_height);

// The planes form keeps the mask's blur input in half floats, 2^-shift of the blur's scale
// 2^(slope v - 1) of mask levels v in 0..1: the whole number that keeps its largest level within
// the half floats' range, 0 unless the power makes the slope steeper than 16.
float halation_mask_shift(const HalationRadii& radii);

// The working description: the source's, scaled by min(basic_size / height, 1), half-float,
// device only. A basic size that is not a positive number works at full size.
TextureDesc halation_working_desc(const TextureDesc& source, float basic_size);

class HalationKernel : public ResampleKernel, public OverscanMask {
 public:
  HalationKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                 std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                 const std::string& library_path = "");
  ~HalationKernel() override;

  void update(const State& state) { state_ = state; }
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

  using Kernel::process;
  void process() override;
  // The stage's own output (the underlying resample's destination is not used).
  std::shared_ptr<TextureHolder> get_destination() const override { return destination_; }
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override { destination_ = destination; }

  // Radii of the last run (zero before the first).
  const HalationRadii& last_radii() const { return last_radii_; }

  // Without smoothness the stage runs on buffer planes; on, it runs through the working
  // textures as smoothness makes it (the same results within half-float rounding).
  void set_texture_path(bool on) { texture_path_ = on; }

 private:
  // The stage without smoothness on buffer planes up to the layer pass's planes; false (nothing
  // enqueued) when a blur is too wide for them or the dilation too large.
  bool process_on_planes(const TextureDesc& desc, const HalationRadii& radii);

  State state_;
  std::shared_ptr<TextureHolder> destination_;
  std::shared_ptr<TextureHolder> resampled_;
  std::shared_ptr<TextureHolder> halation_mask_;
  std::shared_ptr<TextureHolder> halation_;
  std::shared_ptr<TextureHolder> overscan_mask_;
  std::shared_ptr<Kernel> layer_pass_;
  std::shared_ptr<Kernel> contrast_pass_;
  // The working textures the layer pass reads, in half-float planes (see FilmHalation.cl).
  std::shared_ptr<Function> working_pass_;
  std::shared_ptr<Function> planes_pass_;
  // The dilation of the mask through half-float planes (see FilmHalation.cl).
  std::shared_ptr<Function> dilate_rows_;
  std::shared_ptr<Function> dilate_columns_;
  // The planes form (see FilmHalation.cl).
  std::shared_ptr<Function> working_planes_;
  std::shared_ptr<Function> dilate_rows_planes_;
  std::shared_ptr<Function> dilate_columns_planes_;
  std::shared_ptr<Function> blur_rows_;
  std::shared_ptr<Function> blur_rows_mask_;
  std::shared_ptr<Function> blur_columns_;
  std::shared_ptr<MemoryHolder> planes_;
  std::uint64_t planes_stride_ = 0;
  int2 working_size_{};
  HalationRadii last_radii_;
  bool texture_path_ = false;
  // Whether the layer planes hold the softened frame (else it is the frame itself).
  bool softened_in_planes_ = true;
};

}  // namespace tessaran
