#include "framework/FilmBloomEmitter.h"

#include <cstdint>
#include <tuple>

#include "framework/WorkingPool.h"
#include "gpu/FastBlur.h"
#include "gpu/MemoryHolder.h"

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
  FastBlur narrow(get_command_queue(), nullptr, nullptr, options_.blur_radius, 0, is_wait_completed(),
                  get_library_path());
  const bool same_size =
      source->get_width() == destination->get_width() && source->get_height() == destination->get_height();
  if (narrow.plane_ready() && same_size)
    process_planes(narrow, nullptr, nullptr);
  else
    process_images();
}

bool FilmBloomEmitterKernel::process_to_planes(BloomLightPlanes& lights, const std::shared_ptr<MemoryHolder>& luma) {
  if (!get_source()) return false;
  FastBlur narrow(get_command_queue(), nullptr, nullptr, options_.blur_radius, 0, is_wait_completed(),
                  get_library_path());
  if (!narrow.plane_ready()) return false;
  process_planes(narrow, &lights, luma);
  return true;
}

void FilmBloomEmitterKernel::process_planes(const FastBlur& narrow, BloomLightPlanes* lights,
                                            const std::shared_ptr<MemoryHolder>& luma) {
  const auto source = get_source();
  const auto destination = get_destination();
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  constexpr std::uint64_t kStrip = 16;
  constexpr std::uint64_t kRows = 4;        // EMITTER_ROWS
  constexpr std::uint64_t kColumnRows = 4;  // EMITTER_COLUMN_ROWS
  const std::uint64_t w = source->get_width(), h = source->get_height();
  const std::uint64_t strips = (w + kStrip - 1) / kStrip, stride = strips * kStrip;
  const std::size_t plane = stride * h * sizeof(float), half_plane = stride * h * sizeof(std::uint16_t);
  // The thresholded colour and the rows of the narrow blur, lent by the pool (a frame's worth
  // of fresh planes costs a page fault per 4 KiB every frame). The colour is spent once the rows
  // pass has run: the lights' half-float planes take its buffer.
  auto planes = working_pool().lend_buffer(queue, 3 * half_plane);
  auto rows = working_pool().lend_buffer(queue, 3 * half_plane);
  // The frame's alpha for the texture, or the luminance the caller asked for, or nothing.
  std::shared_ptr<MemoryHolder> fourth = lights ? luma : working_pool().lend_buffer(queue, plane);
  const std::int32_t fourth_kind = lights ? (luma ? 2 : 0) : 1;
  const auto width = static_cast<std::int32_t>(w), height = static_cast<std::int32_t>(h);
  const CommandEncoder::Size strip_size{strips, h, 1};

  StripFunction(queue, "kernel_bloomEmitterThreshold", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_memory(planes, 1);
    encoder.bind_value(static_cast<std::int32_t>(stride), 2);
    encoder.bind_value(width, 3);
    encoder.bind_value(height, 4);
    encoder.bind_value(options_.upper_threshold, 5);
    encoder.bind_value(options_.falloff, 6);
    encoder.bind_memory(fourth ? fourth : planes, 7);
    encoder.bind_value(fourth_kind, 8);
    return strip_size;
  });

  // The wide blur reads the thresholded colour at its working size (shrunk from the planes as
  // its own shrink would from the lights), or at the frame's size where it does not shrink; it
  // is left at its working size, which the columns pass reads bilinearly.
  TextureDesc inverse_desc = source->get_desc();
  inverse_desc.mem_flags = TextureDesc::kDeviceOnly;
  FastBlur wide(queue, nullptr, nullptr, options_.inverse_blur_radius, 0, wait, library);
  TextureDesc small_desc = inverse_desc;
  small_desc.pixel_format = TextureDesc::rgba16float;
  if (options_.inverse_blur_radius > 0.0f && wide.get_options().scale > 1.0f)
    std::tie(small_desc.width, small_desc.height) = wide.working_size(w, h);
  auto small = TextureHolder::Make(queue, small_desc, nullptr);
  Function(queue, "kernel_bloomEmitterShrink", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(planes, 0);
    encoder.bind_value(static_cast<std::int32_t>(stride), 1);
    encoder.bind_value(width, 2);
    encoder.bind_value(height, 3);
    encoder.bind_texture(small, 4);
    return CommandEncoder::Size{small_desc.width, small_desc.height, 1};
  });
  blurred_lights_ = wide.process_unenlarged(small, inverse_desc);

  const auto& taps = narrow.get_options();
  StripFunction(queue, "kernel_bloomEmitterRows", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(planes, 0);
    encoder.bind_value(static_cast<std::int32_t>(stride), 1);
    encoder.bind_memory(rows, 2);
    encoder.bind_value(width, 3);
    encoder.bind_value(height, 4);
    encoder.bind_memory(taps.weights, 5);
    encoder.bind_memory(taps.offsets, 6);
    encoder.bind_value(static_cast<std::int32_t>(taps.samples), 7);
    return CommandEncoder::Size{strips, (h + kRows - 1) / kRows, 1};
  });
  const CommandEncoder::Size column_size{strips, (h + kColumnRows - 1) / kColumnRows, 1};
  if (lights) {
    StripFunction(queue, "kernel_bloomEmitterColumnsPlanes", wait, library).execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(rows, 0);
      encoder.bind_value(static_cast<std::int32_t>(stride), 1);
      encoder.bind_value(width, 2);
      encoder.bind_value(height, 3);
      encoder.bind_memory(planes, 4);
      encoder.bind_memory(taps.weights, 5);
      encoder.bind_memory(taps.offsets, 6);
      encoder.bind_value(static_cast<std::int32_t>(taps.samples), 7);
      encoder.bind_value(2.5f * options_.brightness, 8);
      encoder.bind_texture(blurred_lights_, 9);
      return column_size;
    });
    *lights = {planes, static_cast<int>(stride), w, h};
    return;
  }
  StripFunction(queue, "kernel_bloomEmitterColumns", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(rows, 0);
    encoder.bind_value(static_cast<std::int32_t>(stride), 1);
    encoder.bind_memory(fourth, 2);
    encoder.bind_texture(destination, 3);
    encoder.bind_memory(taps.weights, 4);
    encoder.bind_memory(taps.offsets, 5);
    encoder.bind_value(static_cast<std::int32_t>(taps.samples), 6);
    encoder.bind_value(2.5f * options_.brightness, 7);
    encoder.bind_texture(blurred_lights_, 8);
    return column_size;
  });
}

void FilmBloomEmitterKernel::process_images() {
  const auto source = get_source();
  const auto destination = get_destination();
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
