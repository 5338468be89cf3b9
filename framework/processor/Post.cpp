#include "framework/processor/Post.h"

#include "framework/GateWeave.h"
#include "framework/OutputBlend.h"

namespace tessaran::processor {

Post::Post(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> unprocessed_source, std::shared_ptr<TextureHolder> destination,
           bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
  name = "Post Filter";

  // Run order; one line per stage.
  if (state.output.available) {  // 1
    output_blend = std::make_shared<OutputBlendKernel>(command_queue, state, unprocessed_source, nullptr, nullptr,
                                                       wait_until_completed, library_path);
    add(output_blend, true, true);
  }
  if (state.gate_weave.available) {  // 2
    gate_weave =
        std::make_shared<GateWeaveKernel>(command_queue, state, nullptr, nullptr, wait_until_completed, library_path);
    add(gate_weave, true, false);
  }
  // 3 stream_in: (false or clipping colours available) and (input or camera available)
  // 4 false_colors, 5 clipping_colors: monitoring displays
  // 6 stream_out, made together with stream_in
}

Post::~Post() = default;

void Post::update(const State& state) {
  if (output_blend) {
    output_blend->update(state);  // always runs
  }
  if (gate_weave) set_enabled(gate_weave, state.gate_weave.enabled);
  // false_colors, clipping_colors; then stream_in and stream_out run when a display runs
}

void Post::set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture) {
  if (output_blend) output_blend->set_unprocessed_source(texture);
}

}  // namespace tessaran::processor
