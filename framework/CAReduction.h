#pragma once
// Removes coloured fringes (chromatic aberration, typically purple) along high-contrast edges:
// edges and highlights found at a reduced height give a fringe mask, and masked pixels take the
// neighbourhood's average chroma in Lab, keeping their own lightness.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

class CAReductionKernel : public ResampleKernel {
 public:
  CAReductionKernel(void* command_queue, const State& state,
                    std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination,
                    bool wait_until_completed = false, const std::string& library_path = "");
  ~CAReductionKernel() override;

  void update(const State& state);

  using Kernel::process;
  void process() override;
  // The stage's own output (the underlying resample writes the working copy).
  std::shared_ptr<TextureHolder> get_destination() const override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

  // The analysis size: the source's description with width and height scaled by
  // min(basic_size / height, 1) and truncated.
  static TextureDesc working_desc(const TextureDesc& source, float basic_size);
  // Height of the working textures of the last run (0 before the first).
  std::uint64_t last_working_height() const { return last_working_height_; }
  // Whether the chroma average is taken over the whole working frame, as for windows wider than
  // the tiled form holds, instead of only in the tiles next to a fringe (for tests).
  void set_whole_average(bool on) { whole_average_ = on; }

 private:

  State state_;
  std::shared_ptr<TextureHolder> destination_;
  std::shared_ptr<TextureHolder> a_;  // working copy, later its chroma average
  std::shared_ptr<TextureHolder> b_;  // blurred copy
  std::shared_ptr<TextureHolder> c_;  // edge map
  std::uint64_t last_working_height_ = 0;
  bool whole_average_ = false;
};

}  // namespace tessaran
