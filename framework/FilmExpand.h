#pragma once
// Black and white points of the film look, blended back with a chosen mode.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class FilmExpandKernel : public StripKernel {
 public:
  FilmExpandKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                   std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                   const std::string& library_path = "");

  // The kernel's values from the State, in the order film_expand16 takes them.
  struct Levels {
    float black_point, white_point, impact;
    std::int32_t mode;
  };
  static Levels levels_of(const State& state);

  void update(const State& state) { state_ = state; }
  const State& state() const { return state_; }
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;

 private:
  State state_;
};

}  // namespace tessaran
