#include "framework/FilmBloomEmitter.h"

#include "gpu/FastBlur.h"

namespace tessaran {

FilmBloomInverseMask::FilmBloomInverseMask(void* command_queue, float radius, std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                           const std::string& library_path)
    : Kernel(command_queue, "kernel_glowReveresedEdges", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      radius_(radius) {}

void FilmBloomInverseMask::bind_arguments(CommandEncoder& encoder) { encoder.bind_value(std::uint32_t{1}, 2); }

void FilmBloomInverseMask::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  Kernel::process();
  // The fast blur passes through an intermediate of its own, so blurring in place is safe.
  FastBlur(get_command_queue(), destination, destination, radius_, 0, is_wait_completed(), get_library_path())
      .process();
}

FilmBloomEmitterKernel::FilmBloomEmitterKernel(void* command_queue, const Options& options,
                                               std::shared_ptr<TextureHolder> source,
                                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                               const std::string& library_path)
    : Kernel(command_queue, "kernel_glowUpperThreshold", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      options_(options) {
  if (get_source()) inverse_mask_ = TextureHolder::Make(command_queue, get_source()->get_desc());
  inverse_ = std::make_shared<FilmBloomInverseMask>(command_queue, options_.inverse_blur_radius, get_destination(),
                                                    inverse_mask_, wait_until_completed, library_path);
  brightness_pass_ = std::make_shared<Kernel>(
      command_queue, "kernel_glowBrightnessInverseMask", get_destination(), get_destination(),
      [this](CommandEncoder& encoder) {
        encoder.bind_value(2.5f * options_.brightness, 2);
        encoder.bind_texture(inverse_mask_, 3);
      },
      wait_until_completed, library_path);
}

void FilmBloomEmitterKernel::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(options_.upper_threshold, 2);
  encoder.bind_value(options_.falloff, 3);
}

void FilmBloomEmitterKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  void* queue = get_command_queue();
  if (!inverse_mask_ || inverse_mask_->get_desc() != source->get_desc()) {
    inverse_mask_ = TextureHolder::Make(queue, source->get_desc());
  }

  Kernel::process();
  inverse_->process(destination, inverse_mask_);
  // The brightness and the inverse mask in one pass, which reads only the texel it writes but
  // from a texture other than the one it writes (one image read and written is undefined in
  // OpenCL): the blur leaves its result beside the frame.
  TextureDesc desc = destination->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto blurred = TextureHolder::Make(queue, desc, nullptr);
  FastBlur(queue, destination, blurred, options_.blur_radius, 0, is_wait_completed(), get_library_path()).process();
  brightness_pass_->process(blurred, destination);
}

}  // namespace tessaran
