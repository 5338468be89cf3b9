#pragma once
// The printer's colour head (yellow, magenta, cyan filters) and split toning, after the film
// expand stage; honours the overscan mask.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class ColorHeadKernel : public StripKernel {
 public:
  ColorHeadKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~ColorHeadKernel() override;

  // The kernel's values from the State, in the order color_head16 takes them.
  struct Settings {
    float yellow, magenta, cyan, compensation, preserve_exposure, shadows, midtones, highlights, opacity;
    std::int32_t blending;
  };
  static Settings settings_of(const State& state);

  void update(const State& state) { state_ = state; }
  const State& state() const { return state_; }
  // Outside the picture (mask 0) the frame passes; a mask of 1 x 1 texels means no mask.
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }
  // The overscan's mask, or a texture of 1 x 1 texels when there is none.
  std::shared_ptr<TextureHolder> mask();
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;

 private:
  State state_;
  std::shared_ptr<TextureHolder> overscan_mask_;
  std::shared_ptr<TextureHolder> no_mask_;
};

}  // namespace tessaran
