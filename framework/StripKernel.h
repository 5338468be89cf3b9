#pragma once
// A plain kernel whose work items each compute a strip of kStrip texels of one row, so their
// arithmetic runs on float16 lanes (what the CPU device vectorises). It is dispatched over
// ceil(width / kStrip) x ceil(height / rows) work items in the device's strip groups, where a kernel
// that lays its strip on several rows (sharing the rows it reads under them) says how many with
// set_rows; the kernel bounds the last strip of a row and the last rows itself.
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

  void set_rows(std::uint64_t rows) { rows_ = rows > 0 ? rows : 1; }

  void process() override {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(source, 0);
      encoder.bind_texture(destination, 1);
      bind_arguments(encoder);
      return CommandEncoder::Size{(destination->get_width() + kStrip - 1) / kStrip,
                                  (destination->get_height() + rows_ - 1) / rows_, 1};
    });
  }

  using Kernel::plan_dispatch;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override {
    return plan_strips(width, height, depth);
  }
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override {
    return plan_strips(size.width, size.height, size.depth);
  }

 private:
  std::uint64_t rows_ = 1;
};

}  // namespace tessaran
