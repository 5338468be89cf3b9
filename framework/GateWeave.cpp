#include "framework/GateWeave.h"

#include "gpu/PassKernel.h"

namespace tessaran {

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

  // The pass reads a copy so that source and destination may be the same texture.
  auto copy = TextureHolder::Make(get_command_queue(), destination->get_desc());
  PassKernel(get_command_queue(), source, copy, is_wait_completed(), get_library_path()).process();

  const auto& weave = state_.gate_weave;
  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(copy, 0);
    encoder.bind_texture(destination, 1);
    encoder.bind_value(weave.scale, 2);
    encoder.bind_value(weave.translate_x, 3);
    encoder.bind_value(weave.translate_y, 4);
    encoder.bind_value(weave.angle, 5);
    return CommandEncoder::Size{copy->get_width(), copy->get_height(), 1};
  });
}

}  // namespace tessaran
