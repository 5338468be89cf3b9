/*
 * Blends the processed frame with the unprocessed one by the output opacity. It writes either into
 * a destination through StripKernel, with bind_arguments adding the unprocessed texture and the
 * opacity after the base bindings, or straight into the host's rows. Without an unprocessed
 * texture, process only copies source to destination.
 */
#include "framework/OutputBlend.h"

#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"

namespace tessaran {

OutputBlendKernel::OutputBlendKernel(void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> unprocessed_source,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : StripKernel(command_queue, "kernel_tessaran_output_blend", std::move(source), std::move(destination),
                  wait_until_completed, library_path),
      state_(state),
      unprocessed_(std::move(unprocessed_source)) {}

void OutputBlendKernel::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_texture(unprocessed_, 2);
  // Read from the State copy, so a new opacity takes effect only after update().
  encoder.bind_value(state_.output.opacity.mapped(), 3);
}

void OutputBlendKernel::process() {
  // Without the unprocessed frame there is nothing to blend with: the processed frame passes.
  if (!unprocessed_) {
    const auto source = get_source();
    const auto destination = get_destination();
    // A missing end or one shared texture means nothing is copied.
    if (source && destination && source != destination)
      PassKernel(get_command_queue(), source, destination, is_wait_completed(), get_library_path()).process();
    return;
  }
  StripKernel::process();
}

void OutputBlendKernel::process_into_rows(const std::shared_ptr<TextureHolder>& source, const OutputRows& rows) {
  if (!source) return;
  // Without the unprocessed frame the processed one mixes with itself: it passes unchanged.
  const auto unprocessed = unprocessed_ ? unprocessed_ : source;
  const int2 size{static_cast<std::int32_t>(rows.width()), static_cast<std::int32_t>(rows.height())};
  StripFunction strips(get_command_queue(), "kernel_tessaran_output_blend_rows", is_wait_completed(),
                       get_library_path());
  strips.execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    rows.bind(encoder, 1);
    encoder.bind_texture(unprocessed, 4);
    encoder.bind_value(state_.output.opacity.mapped(), 5);
    encoder.bind_value(size, 6);
    // One work-item per kStrip texels of a row, rounded up: were kStrip 16, a width of 100 would
    // give 7 columns, the last one partly filled.
    return CommandEncoder::Size{(rows.width() + kStrip - 1) / kStrip, rows.height(), 1};
  });
}

}  // namespace tessaran
