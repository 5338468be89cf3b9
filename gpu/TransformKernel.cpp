#include "gpu/TransformKernel.h"

#include "gpu/PassKernel.h"

namespace tessaran {

TransformKernel::TransformKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_transformation", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      options_(options) {}

TransformKernel::~TransformKernel() = default;

void TransformKernel::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(options_.scale_x, 2);
  encoder.bind_value(options_.scale_y, 3);
  encoder.bind_value(options_.x, 4);
  encoder.bind_value(options_.y, 5);
  encoder.bind_value(options_.angle, 6);
}

void TransformKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!destination || !source) return;
  auto moved = TextureHolder::Make(get_command_queue(), destination->get_desc(), nullptr);
  Kernel::set_destination(moved);
  Kernel::process();
  Kernel::set_destination(destination);
  PassKernel(get_command_queue(), moved, destination, is_wait_completed(), "").process();
}

}  // namespace tessaran
