#include "framework/FilmBloomEmitter.h"

#include "gpu/FastBlur.h"

namespace tessaran {

FilmBloomEmitterKernel::FilmBloomEmitterKernel(void* command_queue, const Options& options,
                                               std::shared_ptr<TextureHolder> source,
                                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                               const std::string& library_path)
    : Kernel(command_queue, "kernel_glowUpperThreshold", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      options_(options) {
  brightness_pass_ = std::make_shared<Kernel>(
      command_queue, "kernel_glowBrightnessInverseMask", get_destination(), get_destination(),
      [this](CommandEncoder& encoder) {
        encoder.bind_value(2.5f * options_.brightness, 2);
        encoder.bind_texture(blurred_lights_, 3);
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

  Kernel::process();
  // The inverse mask is the inverted, widely blurred lights; the brightness pass inverts the
  // blurred lights itself (the blur commutes with the inversion), so no full-size pass inverts.
  // The wide blur works far below the frame's size: the brightness pass reads its result there
  // bilinearly, which is the enlargement it would otherwise read from a full-size copy.
  TextureDesc inverse_desc = source->get_desc();
  inverse_desc.mem_flags = TextureDesc::kDeviceOnly;
  blurred_lights_ = FastBlur(queue, destination, nullptr, options_.inverse_blur_radius, 0, is_wait_completed(),
                             get_library_path())
                        .process_unenlarged(destination, inverse_desc);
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
