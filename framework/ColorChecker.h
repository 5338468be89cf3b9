#pragma once
// The colour-checker generator: with its switch on, the chosen reference chart (patches in rows
// and columns filling the frame) replaces the frame at the start of the film chain, so every
// later stage shows what it does to known colours. The charts are framework/assets/ColorCharts.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/StripKernel.h"
#include "framework/states/State.h"

namespace tessaran {

class ColorCheckerKernel : public StripKernel {
 public:
  ColorCheckerKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                     const std::string& library_path = "");
  ~ColorCheckerKernel() override;

  // Takes the chosen chart. A chart this build cannot draw (one it does not carry whole, or an
  // index beyond the list) leaves the stage without a chart, logged while the switch is on.
  void update(const State& state);
  // True when the chosen chart can be drawn; the chain runs the stage only then.
  bool has_chart() const { return static_cast<bool>(lab_); }
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  void choose(std::int32_t target);

  std::int32_t target_ = -1;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  std::shared_ptr<MemoryHolder> lab_;  // L*, a*, b* of every patch, row by row
};

}  // namespace tessaran
