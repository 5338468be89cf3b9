/*
 * Runs the transformation kernel on whole textures. process first copies the source into an RGBA
 * plane and then dispatches one work item per strip of 16 columns in each destination row. The
 * plane is bound from slot 0, the destination at slot 3 and the five option values at slots 4 to
 * 8.
 */
#include "gpu/TransformKernel.h"

#include "gpu/RgbaPlane.h"

namespace tessaran {

namespace {
// Columns covered by one work item; it matches TRANSFORMATION_STRIP in the kernel source.
constexpr std::uint64_t kTransformationStrip = 16;  // TRANSFORMATION_STRIP
}

TransformKernel::TransformKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_transformation", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      options_(options) {}

TransformKernel::~TransformKernel() = default;

// Slots 4 to 8 follow the destination at 3, and this order decides which kernel parameter each
// option reaches.
void TransformKernel::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(options_.scale_x, 4);
  encoder.bind_value(options_.scale_y, 5);
  encoder.bind_value(options_.x, 6);
  encoder.bind_value(options_.y, 7);
  encoder.bind_value(options_.angle, 8);
}

void TransformKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  // Without a source or destination the call does nothing and returns.
  if (!destination || !source) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const auto& library = get_library_path();
  // The pass reads a plane copied from the source, so source and destination may be the same.
  const RgbaPlane plane = RgbaPlane::Of(queue, source, wait, library, lend_);
  StripFunction(queue, "kernel_transformation", wait, library).execute([&](CommandEncoder& encoder) {
    plane.bind(encoder, 0);
    encoder.bind_texture(destination, 3);
    bind_arguments(encoder);
    // Rounds up: a width of 1920 gives 120 strips, and 1921 gives 121, with one real column in the
    // last strip.
    const std::uint64_t strips = (destination->get_width() + kTransformationStrip - 1) / kTransformationStrip;
    return CommandEncoder::Size{strips, destination->get_height(), 1};
  });
}

}  // namespace tessaran
