#pragma once
// Develops camera footage before the film look: contrast curve around a midtone point, colour
// contrast, chroma boost, and the camera exposure compensation.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

class SourceBoost : public Kernel {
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
