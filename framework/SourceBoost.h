#pragma once
// Develops camera footage before the film look: contrast curve around a midtone point, colour
// contrast, chroma boost, and the camera exposure compensation.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

// One pass over 16-texel strips of the rows.
class SourceBoost : public StripKernel {
 public:
  SourceBoost(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
              std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
              const std::string& library_path = "");
  ~SourceBoost() override;

  void update(const State& state);
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  State state_;
};

}  // namespace tessaran
