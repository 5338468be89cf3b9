#pragma once
// White balance of the source by temperature and tint, before the film look.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class WBKernel : public StripKernel {
 public:
  WBKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
           std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
           const std::string& library_path = "");

  void update(const State& state) { state_ = state; }
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;

 private:
  State state_;
};

}  // namespace tessaran
