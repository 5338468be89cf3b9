/*
 * Builds the second pass of a frame as an ordered chain of optional kernels, each created only
 * when its section is available in the State given to the constructor. Later, update switches the
 * created stages on and off and passes options to the displays. process either runs the chain or,
 * when the output blend is the only enabled pass and output rows are set, lets the blend write
 * straight into those rows. A stage not created at construction never appears later.
 */
#include "framework/processor/Post.h"

#include "framework/ClippingColors.h"
#include "framework/FalseColors.h"
#include "framework/GateWeave.h"
#include "framework/OutputBlend.h"
#include "framework/WorkingPool.h"
#include "framework/StreamTransform.h"

namespace tessaran::processor {

Post::Post(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
           std::shared_ptr<TextureHolder> unprocessed_source, std::shared_ptr<TextureHolder> destination,
           bool wait_until_completed, const std::string& library_path)
    : Filter(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
  name = "Post Filter";
  // As the base chain's.
  set_texture_factory([](void* queue, const TextureDesc& desc) {
    return working_pool().lend(queue, desc);
  });

  // Run order; one line per stage.
  if (state.output.available) {  // 1
    // The blend comes first in the chain. It keeps the unprocessed source given here until
    // set_unprocessed_source replaces it.
    output_blend = std::make_shared<OutputBlendKernel>(command_queue, state, unprocessed_source, nullptr, nullptr,
                                                       wait_until_completed, library_path);
    add(output_blend, true, true);
  }
  if (state.gate_weave.available) {  // 2
    gate_weave =
        std::make_shared<GateWeaveKernel>(command_queue, state, nullptr, nullptr, wait_until_completed, library_path);
    add(gate_weave, true, false);
  }
  const auto& output = state.output;
  const bool displays = output.false_colors.available || output.clipping_colors.available;
  // The two transforms exist only together and only when at least one display exists. stream_out
  // is added last, so the displays run between them.
  if (displays && (state.input.camera.available || state.input.available)) {  // 3 (stream_out made with it)
    stream_in = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr, state.input.space, 1, 1.0f,
                                                  wait_until_completed, library_path);
    stream_out = std::make_shared<StreamTransform>(command_queue, nullptr, nullptr, state.input.space, 0, 1.0f,
                                                   wait_until_completed, library_path);
    add(stream_in, true, true);
  }
  if (output.false_colors.available) {  // 4
    false_colors = std::make_shared<FalseColorsKernel>(command_queue, FalseColorsKernel::Options{true}, get_source(),
                                                       nullptr, wait_until_completed, library_path);
    add(false_colors, true, false);
  }
  if (output.clipping_colors.available) {  // 5
    clipping_colors = std::make_shared<ClippingColorsKernel>(command_queue, get_source(), nullptr,
                                                             wait_until_completed, library_path);
    add(clipping_colors, true, true);
  }
  if (stream_out) add(stream_out, true, true);  // 6
}

Post::~Post() = default;

void Post::update(const State& state) {
  if (output_blend) {
    output_blend->update(state);  // always runs
  }
  if (gate_weave) set_enabled(gate_weave, state.gate_weave.enabled);
  if (false_colors) {
    false_colors->set_options({state.output.false_colors.scale_enabled});
    set_enabled(false_colors, state.output.false_colors.enabled);
  }
  if (clipping_colors) {
    clipping_colors->set_options({state.output.clipping_colors.low, state.output.clipping_colors.high});
    set_enabled(clipping_colors, state.output.clipping_colors.enabled);
  }
  // For example, false colours created but disabled and clipping colours enabled gives true. With
  // both displays disabled, both transforms are switched off, and a transform that is an identity
  // stays off either way.
  const bool display_on = (false_colors && state.output.false_colors.enabled) ||
                          (clipping_colors && state.output.clipping_colors.enabled);
  if (stream_in) set_enabled(stream_in, display_on && !stream_in->is_identity());
  if (stream_out) set_enabled(stream_out, display_on && !stream_out->is_identity());
}

bool Post::blend_is_last_pass() const {
  if (!output_blend) return false;
  bool blend_on = false;
  // Walks the chain in run order. Any enabled item other than the blend makes the answer false,
  // and a chain with no enabled item also gives false.
  for (const auto& item : impl->items) {
    if (!item->enabled) continue;
    if (item->kernel != output_blend) return false;
    blend_on = true;
  }
  return blend_on;
}

void Post::process(bool in_place) {
  // Cleared first so the flag describes only this run, including runs that fall through to the
  // normal chain.
  wrote_output_rows_ = false;
  const auto source = get_source();
  if (output_rows_ && source && blend_is_last_pass()) {
    output_blend->process_into_rows(source, *output_rows_);
    wrote_output_rows_ = true;
    return;
  }
  Filter::process(in_place);
}

void Post::set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture) {
  if (output_blend) output_blend->set_unprocessed_source(texture);
}

}  // namespace tessaran::processor
