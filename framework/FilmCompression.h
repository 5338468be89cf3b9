#pragma once
// Highlight roll-off of the negative's shoulder, after white balance in the base chain.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"

namespace tessaran {

class FilmCompression : public StripKernel {
 public:
  FilmCompression(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");

  void update(const State& state) { record_ = state.film_compression; }
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;

 private:
  states::FilmCompression record_;
};

}  // namespace tessaran
