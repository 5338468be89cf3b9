#pragma once
// A plain kernel whose work items each compute a strip of kStrip texels of one row, so their
// arithmetic runs on float16 lanes (what the CPU device vectorises). It is dispatched over
// ceil(width / kStrip) x height work items in the device's strip groups; the kernel bounds the last strip
// of a row itself.
#include <cstdint>
#include <string>

#include "framework/FilmGrain.h"
#include "gpu/Command.h"

namespace tessaran {

class StripKernel : public Kernel {
 public:
  static constexpr std::uint64_t kStrip = 16;
  using Kernel::Kernel;
  using Kernel::process;

  void process() override {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(source, 0);
      encoder.bind_texture(destination, 1);
      bind_arguments(encoder);
      return CommandEncoder::Size{(destination->get_width() + kStrip - 1) / kStrip, destination->get_height(), 1};
    });
  }

  using Kernel::plan_dispatch;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override {
    return plan_strips(width, height, depth);
  }
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override {
    return plan_strips(size.width, size.height, size.depth);
  }
};

}  // namespace tessaran
