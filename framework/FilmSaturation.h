#pragma once
// The print's saturation, near the end of the base chain.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class FilmSaturationKernel : public StripKernel {
 public:
  FilmSaturationKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                       std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                       const std::string& library_path = "");

  // The blend base is always the plain grey (level 0).
  static constexpr float kLevel = 0.0f;
  static float saturation_of(const State& state) { return state.print_options.saturation.mapped(); }

  void update(const State& state) { state_ = state; }
  const State& state() const { return state_; }
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;

 private:
  State state_;
};

}  // namespace tessaran
