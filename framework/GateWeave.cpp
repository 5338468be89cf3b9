#include "framework/GateWeave.h"

#include "framework/WorkingPool.h"
#include "gpu/RgbaPlane.h"

namespace tessaran {

namespace {
constexpr std::uint64_t kStrip = 16;  // GATE_WEAVE_STRIP
}

GateWeaveKernel::GateWeaveKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_gate_weave", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

void GateWeaveKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const auto& library = get_library_path();

  // The pass reads a plane copied from the source, so that source and destination may be the
  // same texture; the plane's buffer waits in a pool for the next frame.
  const RgbaPlane plane = RgbaPlane::Of(queue, source, wait, library, [](void* q, std::size_t length) {
    return working_pool().lend_buffer(q, length);
  });
  const auto& weave = state_.gate_weave;
  const std::uint64_t w = destination->get_width(), h = destination->get_height();
  StripFunction(queue, "kernel_gate_weave", wait, library).execute([&](CommandEncoder& encoder) {
    plane.bind(encoder, 0);
    encoder.bind_texture(destination, 3);
    encoder.bind_value(weave.scale, 4);
    encoder.bind_value(weave.translate_x, 5);
    encoder.bind_value(weave.translate_y, 6);
    encoder.bind_value(weave.angle, 7);
    return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
  });
}

}  // namespace tessaran
