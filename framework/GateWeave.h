#pragma once
// Gate weave: applies the frame's weave (scale, shift, angle) that the per-instance animation
// wrote into the gate-weave record.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

class GateWeaveKernel : public Kernel {
 public:
  GateWeaveKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");

  void update(const State& state) { state_ = state; }
  void process() override;
  using Kernel::process;

 private:
  State state_;
};

}  // namespace tessaran
