#pragma once
// Scanner grain: noise computed at frame resolution in one pass over the softened frame.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/FilmGrain.h"
#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

class ScanGrainKernel : public Kernel {
 public:
  ScanGrainKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");

  void update(const State& state);
  // Runs over 16-pixel strips of the destination's rows, four strips one above the other per work-item.
  void process() override;
  using Kernel::process;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override;


 private:
  State state_;
  float canvas_width_ = 0.0f;
  float canvas_height_ = 0.0f;
  GrainGeneratorOptions options_;
};

}  // namespace tessaran
