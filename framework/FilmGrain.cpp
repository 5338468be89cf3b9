/*
 * Film grain laid over a frame. Helpers turn the grain settings into generator options, a
 * canvas-to-frame factor, a blur radius and a canvas sampling. FilmGrainKernel softens the frame,
 * or leaves row planes for the resampler to finish, and then draws grain with one resampler pass.
 * When the sampling picks boxes, the resampler makes the noise itself from the frame's luminance
 * plane; otherwise FilmGrainGenerator first fills a pooled canvas buffer from the luminance at the
 * canvas columns and the resampler reads that. Pooled buffers go back only once the passes using
 * them are enqueued.
 */
#include "framework/FilmGrain.h"

#include <CL/cl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "framework/GrainBlur.h"
#include "framework/GrainTextures.h"
#include "framework/GrainTimer.h"
#include "gpu/PassKernel.h"

namespace tessaran {

// Maps value into [0, 1] over its range and then adds min: min 0, max 100, value 50 gives 0.5; min
// 1, max 3, value 2 gives 1.5.
float grain_offset(const RangedTriple& v) { return (v.value - v.min) / (v.max - v.min) + v.min; }

float grain_response(const RangedTriple& v) {
  const float n = grain_offset(v);
  // A curve through 0.2 at n = 0 and 1.0 at n = 1; n = 0.5 gives 0.34 + 0.03 + 0.2 = 0.57.
  return n * 0.68f + n * n * 0.12f + 0.2f;
}

GrainGeneratorOptions make_grain_generator_options(const states::Grain& grain) {
  GrainGeneratorOptions options;
  // Both flags are fixed at 1; whether the grain is coloured shows only in color, which is 1.0
  // when it is not.
  options.is_clustered = 1;
  options.cluster_size = grain.cluster_size;
  // A scale of 2.0 binds 1.4, and 0.3 binds 0.5.
  options.scale = std::clamp(grain.scale.value, 0.5f, 1.4f);
  options.colored = 1;
  options.color = grain.is_colored ? grain_offset(grain.color) : 1.0f;
  options.rotation = grain.rotation;
  return options;
}

// Canvas texels per frame texel along the axis that needs more: a 3840 x 2160 canvas over a 1920 x
// 800 frame gives kx = 2 and ky = 2.7, so 2.7.
float grain_canvas_factor(const states::Grain& grain, std::uint64_t width, std::uint64_t height) {
  const float kx = grain.canvas_size.width / static_cast<float>(width);
  const float ky = grain.canvas_size.height / static_cast<float>(height);
  // kx is NaN when the canvas width is NaN or both it and the frame width are 0; the height alone
  // then decides.
  if (std::isnan(kx)) return ky;
  return std::max(kx, ky);
}

float film_grain_blur_radius(const states::Grain& grain, float k) {
  const float s = normalized_offset(grain.scale);
  const float r = grain.resolution_factor.mapped();
  const float a = grain_offset(grain.amount);
  // Resolution type 1 widens the blur less than any other type.
  const float t = grain.resolution_type == 1 ? 1.2f : 1.6f;
  // A negative s * r / k clamps to no blur; with s = 1, r = 1, k = 2, a = 1 and type 0 the radius
  // is 0.5 x 1.6 x 1.05 = 0.84.
  return std::max(0.0f, s * r / k) * t * (0.3f * a * a + 0.7f * a + 0.05f);
}

TextureDesc film_grain_texture_desc(const TextureDesc& destination, float k, const Command::TextureSize& limits) {
  const auto texels = [](double size, std::uint64_t limit) {
    // A canvas of zero or a size that is not a number still gets a texture of one texel.
    if (!std::isfinite(size) || size < 1.0) return std::uint64_t{1};
    // The product is truncated and held to the device limit: 1920 x 1.5 = 2880 stays, while 1920 x
    // 10 = 19200 becomes the limit if that is smaller.
    return std::min(static_cast<std::uint64_t>(size), limit);
  };
  TextureDesc desc = destination;
  desc.width = texels(static_cast<double>(destination.width) * k, limits.width);
  desc.height = texels(static_cast<double>(destination.height) * k, limits.height);
  // The canvas keeps the destination's other fields but is always a device-only half-float RGBA
  // texture.
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  return desc;
}

GrainCanvasSampling whole_grain_canvas(std::uint64_t width, std::uint64_t height) {
  GrainCanvasSampling sampling;
  // The whole canvas is read: the region is the canvas itself and boxes keeps its default.
  sampling.width = sampling.region_width = width;
  sampling.height = sampling.region_height = height;
  return sampling;
}

GrainCanvasSampling grain_canvas_sampling(const TextureDesc& canvas, std::uint64_t width, std::uint64_t height,
                                          float scale) {
  GrainCanvasSampling sampling = whole_grain_canvas(canvas.width, canvas.height);
  // A zero, negative, NaN or infinite scale keeps the whole canvas as the region.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return sampling;
  // The resampler's box centres reach texel floor(canvas / scale) of each axis (the last pixel),
  // their boxes one further; one more for the rounding of the kernel's float arithmetic.
  const auto reach = [scale](std::uint64_t texels) {
    const double last = std::floor(static_cast<double>(static_cast<float>(texels) / scale));
    // A 3840-texel axis at scale 1.25 reaches 3072 + 3 = 3075; at scale 0.8, 4800 + 3 is capped to
    // 3840.
    return std::min<double>(static_cast<double>(texels), last + 3.0);
  };
  sampling.region_width = static_cast<std::uint64_t>(reach(canvas.width));
  sampling.region_height = static_cast<std::uint64_t>(reach(canvas.height));
  // A texel generated in a box costs about two thirds of one stored in the canvas and read back
  // by three boxes' column sums (grain_bench), so boxes win up to about 1.5 texels made per
  // canvas texel.
  const double box_texels = 9.0 * static_cast<double>(width) * static_cast<double>(height);
  const double region_texels = static_cast<double>(sampling.region_width) * static_cast<double>(sampling.region_height);
  // For a 3840 x 2160 canvas at scale 1.25 the region is 3075 x 1731, and 1.5 times that is about
  // 7.98 million: a 1920 x 1080 frame needs 18.7 million and uses the canvas, a 640 x 360 frame
  // needs 2.07 million and uses boxes.
  sampling.boxes = box_texels <= 1.5 * region_texels;
  return sampling;
}

std::uint64_t grain_canvas_pitch(std::uint64_t region_width) {
  // Rounds the row length up to whole strips of kStrip floats, so a region one texel wider than a
  // strip gets a pitch of two strips.
  return (region_width + FilmGrainGenerator::kStrip - 1) / FilmGrainGenerator::kStrip * FilmGrainGenerator::kStrip;
}

std::size_t grain_canvas_length(const GrainCanvasSampling& sampling) {
  // Three float rows, one per channel, for each region row, counted in bytes.
  return static_cast<std::size_t>(3 * grain_canvas_pitch(sampling.region_width) * sampling.region_height *
                                  sizeof(float));
}

std::size_t grain_canvas_index(std::uint64_t region_width, std::uint64_t x, std::uint64_t y, int channel) {
  const std::uint64_t pitch = grain_canvas_pitch(region_width);
  // Rows are interleaved by channel: row y, channel c starts at float (3y + c) x pitch, so channel
  // 1 of row 2 starts at 7 x pitch. The result counts floats, not bytes.
  return static_cast<std::size_t>((3 * y + static_cast<std::uint64_t>(channel)) * pitch + x);
}

namespace {

// The luminance plane of a frame (kernel_film_grain_luma), lent by the grain pool: drop it only
// after the passes reading it were enqueued.
std::shared_ptr<MemoryHolder> frame_luma_plane(void* queue, const std::shared_ptr<TextureHolder>& frame,
                                               bool wait_until_completed, const std::string& library_path) {
  const std::uint64_t w = frame->get_width(), h = frame->get_height();
  // One float per frame texel, lent under the luma role.
  auto luma = grain_texture_pool().lend_buffer(queue, static_cast<std::size_t>(w * h * sizeof(float)),
                                               GrainTextureRole::luma);
  StripFunction(queue, "kernel_film_grain_luma", wait_until_completed, library_path).execute([&](CommandEncoder& e) {
    e.bind_texture(frame, 0);
    e.bind_memory(luma, 1);
    e.bind_value(static_cast<std::int32_t>(w), 2);
    e.bind_value(static_cast<std::int32_t>(h), 3);
    // One work item per strip of kStrip texels of a row, rounded up, for every row.
    return CommandEncoder::Size{(w + FilmGrainGenerator::kStrip - 1) / FilmGrainGenerator::kStrip, h, 1};
  });
  return luma;
}

// The same along the frame's rows at the canvas columns of a sampling's region
// (kernel_film_grain_luma_columns), rows grain_canvas_pitch floats apart: what the generator reads.
std::shared_ptr<MemoryHolder> frame_luma_columns(void* queue, const std::shared_ptr<TextureHolder>& frame,
                                                 const GrainCanvasSampling& sampling, bool wait_until_completed,
                                                 const std::string& library_path) {
  const std::uint64_t w = frame->get_width(), h = frame->get_height();
  const std::uint64_t pitch = grain_canvas_pitch(sampling.region_width);
  // The full plane only feeds the columns pass; it is dropped when this returns, after that pass
  // was enqueued.
  const auto luma = frame_luma_plane(queue, frame, wait_until_completed, library_path);
  // h rows of pitch floats, so the generator indexes it with the same pitch as the canvas.
  auto columns = grain_texture_pool().lend_buffer(queue, static_cast<std::size_t>(pitch * h * sizeof(float)),
                                                  GrainTextureRole::luma_columns);
  StripFunction(queue, "kernel_film_grain_luma_columns", wait_until_completed, library_path)
      .execute([&](CommandEncoder& e) {
        e.bind_memory(luma, 0);
        e.bind_memory(columns, 1);
        e.bind_value(static_cast<std::int32_t>(w), 2);
        e.bind_value(static_cast<std::int32_t>(h), 3);
        e.bind_value(static_cast<std::int32_t>(sampling.width), 4);
        e.bind_value(static_cast<std::int32_t>(sampling.height), 5);
        e.bind_value(static_cast<std::int32_t>(sampling.region_width), 6);
        e.bind_value(static_cast<std::int32_t>(pitch), 7);
        return CommandEncoder::Size{(sampling.region_width + FilmGrainGenerator::kStrip - 1) / FilmGrainGenerator::kStrip,
                                    h, 1};
      });
  return columns;
}

}  // namespace

// Binds the seven noise values at first to first + 6: the generator passes 2 (slots 2 to 8), the
// box resampler 13 (slots 13 to 19).
void bind_grain_noise(CommandEncoder& encoder, const GrainGeneratorOptions& options, float timer, std::uint32_t first) {
  encoder.bind_value(options.is_clustered, first);
  encoder.bind_value(options.cluster_size, first + 1);
  encoder.bind_value(options.scale, first + 2);
  encoder.bind_value(options.colored, first + 3);
  encoder.bind_value(options.color, first + 4);
  encoder.bind_value(options.rotation, first + 5);
  encoder.bind_value(timer, first + 6);
}

// ---- Generator -------------------------------------------------------------------------------

FilmGrainGenerator::FilmGrainGenerator(void* command_queue, const GrainGeneratorOptions& options,
                                       std::shared_ptr<TextureHolder> source, std::shared_ptr<MemoryHolder> canvas,
                                       const GrainCanvasSampling& sampling, bool wait_until_completed,
                                       const std::string& library_path)
    : Kernel(command_queue, "kernel_film_grain_generator", std::move(source), nullptr, wait_until_completed,
             library_path),
      options_(options),
      canvas_(std::move(canvas)),
      sampling_(sampling) {}

states::Grain grain_on_canvas(const states::Grain& grain, float canvas_width, float canvas_height) {
  states::Grain out = grain;
  out.canvas_size.width = canvas_width;
  out.canvas_size.height = canvas_height;
  return out;
}

void FilmGrainGenerator::process() {
  const auto frame = get_source();
  // Without a frame or a canvas buffer nothing is enqueued.
  if (!frame || !canvas_) return;
  // A buffer shorter than the region's layout is refused before any pass runs.
  if (canvas_->get_length() < grain_canvas_length(sampling_))
    throw std::runtime_error("the grain canvas buffer is smaller than its sampling");
  // The generator reads the frame's luminance only at the canvas region's columns, laid out at the
  // canvas pitch.
  const auto luma = frame_luma_columns(get_command_queue(), frame, sampling_, is_wait_completed(), get_library_path());
  execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(luma, 0);
    encoder.bind_memory(canvas_, 1);
    bind_grain_noise(encoder, options_, timer_, 2);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.width), 9);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.height), 10);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.region_width), 11);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.region_height), 12);
    encoder.bind_value(static_cast<std::int32_t>(grain_canvas_pitch(sampling_.region_width)), 13);
    encoder.bind_value(static_cast<std::int32_t>(frame->get_width()), 14);
    encoder.bind_value(static_cast<std::int32_t>(frame->get_height()), 15);
    // The grid covers the canvas region, not the frame: one work item per strip of a region row,
    // for each region row.
    return CommandEncoder::Size{(sampling_.region_width + kStrip - 1) / kStrip, sampling_.region_height, 1};
  });
}

ComputeSize FilmGrainGenerator::plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return plan_strips(width, height, depth);
}

ComputeSize FilmGrainGenerator::plan_dispatch(const CommandEncoder::Size& size) const {
  return plan_dispatch(size.width, size.height, size.depth);
}

// ---- Resampler -------------------------------------------------------------------------------

namespace impl {

namespace {
const char* resampler_name(bool rows, bool boxes) {
  // boxes picks the kernels that make noise per box instead of reading a canvas; rows picks those
  // that take the frame as row planes and convolve its columns themselves.
  if (boxes) return rows ? "kernel_film_grain_boxes_rows" : "kernel_film_grain_boxes";
  return rows ? "kernel_film_grain_resampler_rows" : "kernel_film_grain_resampler";
}
}  // namespace

// Reads a source texture and a generated canvas buffer.
FilmGrainKernelImpl::FilmGrainKernelImpl(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, std::shared_ptr<MemoryHolder> grain,
                                         const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                                         bool wait_until_completed, const std::string& library_path)
    : tessaran::Kernel(command_queue, resampler_name(false, false), std::move(source), std::move(destination),
                       wait_until_completed, library_path),
      state_(state),
      grain_(std::move(grain)),
      sampling_(sampling),
      mask_(std::move(overscan_mask)) {}

// Takes the frame as row planes, so no source texture is set; process binds the planes instead.
FilmGrainKernelImpl::FilmGrainKernelImpl(void* command_queue, const State& state, GrainRows frame,
                                         std::shared_ptr<TextureHolder> destination, std::shared_ptr<MemoryHolder> grain,
                                         const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                                         bool wait_until_completed, const std::string& library_path)
    : tessaran::Kernel(command_queue, resampler_name(true, false), nullptr, std::move(destination),
                       wait_until_completed, library_path),
      state_(state),
      grain_(std::move(grain)),
      sampling_(sampling),
      mask_(std::move(overscan_mask)),
      rows_(std::move(frame)) {}

// Reads a source texture and makes the noise per box from the luminance of noise.frame.
FilmGrainKernelImpl::FilmGrainKernelImpl(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, GrainBoxNoise noise,
                                         const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                                         bool wait_until_completed, const std::string& library_path)
    : tessaran::Kernel(command_queue, resampler_name(false, true), std::move(source), std::move(destination),
                       wait_until_completed, library_path),
      state_(state),
      noise_(std::move(noise)),
      sampling_(sampling),
      mask_(std::move(overscan_mask)) {}

FilmGrainKernelImpl::FilmGrainKernelImpl(void* command_queue, const State& state, GrainRows frame,
                                         std::shared_ptr<TextureHolder> destination, GrainBoxNoise noise,
                                         const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                                         bool wait_until_completed, const std::string& library_path)
    : tessaran::Kernel(command_queue, resampler_name(true, true), nullptr, std::move(destination),
                       wait_until_completed, library_path),
      state_(state),
      noise_(std::move(noise)),
      sampling_(sampling),
      mask_(std::move(overscan_mask)),
      rows_(std::move(frame)) {}

void FilmGrainKernelImpl::bind_arguments(CommandEncoder& encoder) {
  // Made once and kept, in the destination's format; process has already checked that a
  // destination exists.
  if (!mask_) {
    // A 1 x 1 mask stands for "no mask" in the kernel.
    TextureDesc desc = get_destination()->get_desc();
    desc.width = 1;
    desc.height = 1;
    desc.depth = 1;
    mask_ = TextureHolder::Make(get_command_queue(), desc);
  }
  const auto& grain = state_.grain_options;
  // Slots 0 and 1 are bound by process; 3 to 10 are the same for all four kernels.
  encoder.bind_value(grain.scale.mapped(), 3);
  encoder.bind_value(grain_response(grain.amount), 4);
  encoder.bind_value(grain_response(grain.shadows), 5);
  encoder.bind_value(grain_response(grain.midtones), 6);
  encoder.bind_value(grain_response(grain.highlights), 7);
  encoder.bind_texture(mask_, 8);
  encoder.bind_value(static_cast<std::int32_t>(sampling_.width), 9);
  encoder.bind_value(static_cast<std::int32_t>(sampling_.height), 10);
  std::uint32_t next = 0;
  // In box mode slot 2 takes the luminance plane that process made just before encoding, and the
  // noise fills 13 to 19, so row values start at 20.
  if (noise_) {
    encoder.bind_memory(luma_, 2);
    encoder.bind_value(static_cast<std::int32_t>(noise_->frame->get_width()), 11);
    encoder.bind_value(static_cast<std::int32_t>(noise_->frame->get_height()), 12);
    bind_grain_noise(encoder, noise_->options, noise_->timer, 13);
    next = 20;
  } else {
    // In canvas mode slot 2 takes the canvas; a missing or short buffer throws here, during
    // encoding.
    if (!grain_ || grain_->get_length() < grain_canvas_length(sampling_))
      throw std::runtime_error("the grain canvas buffer is smaller than its sampling");
    encoder.bind_memory(grain_, 2);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.region_width), 11);
    encoder.bind_value(static_cast<std::int32_t>(sampling_.region_height), 12);
    encoder.bind_value(static_cast<std::int32_t>(grain_canvas_pitch(sampling_.region_width)), 13);
    next = 14;
  }
  // The row kernels take three more values after the last slot used above: 20 to 22 with boxes, 14
  // to 16 with a canvas.
  if (rows_) {
    encoder.bind_value(static_cast<std::int32_t>(rows_->stride), next);
    encoder.bind_memory(rows_->column_weights, next + 1);
    encoder.bind_value(rows_->column_count, next + 2);
  }
}

void FilmGrainKernelImpl::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  // Row kernels need no source texture; every kernel needs a destination.
  if ((!source && !rows_) || !destination) return;
  if (noise_) {
    if (!noise_->frame) return;
    // The plane must exist before encoding, since bind_arguments binds it.
    luma_ = frame_luma_plane(get_command_queue(), noise_->frame, is_wait_completed(), get_library_path());
  }
  execute([&](CommandEncoder& encoder) {
    if (rows_)
      encoder.bind_memory(rows_->planes, 0);
    else
      encoder.bind_texture(source, 0);
    encoder.bind_texture(destination, 1);
    bind_arguments(encoder);
    // One work item per strip of each destination row.
    return CommandEncoder::Size{(destination->get_width() + FilmGrainGenerator::kStrip - 1) / FilmGrainGenerator::kStrip,
                                destination->get_height(), 1};
  });
  // The pass is enqueued: the plane goes back to the pool for the next frame.
  luma_.reset();
}

ComputeSize FilmGrainKernelImpl::plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return plan_strips(width, height, depth);
}

ComputeSize FilmGrainKernelImpl::plan_dispatch(const CommandEncoder::Size& size) const {
  return plan_strips(size.width, size.height, size.depth);
}

}  // namespace impl

// ---- Stage -----------------------------------------------------------------------------------

FilmGrainKernel::FilmGrainKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_pass", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state),
      canvas_width_(state.grain_options.canvas_size.width),
      canvas_height_(state.grain_options.canvas_size.height) {
  // Options are built by update; the canvas size above is taken only here, and update never
  // changes it.
  update(state);
}

void FilmGrainKernel::update(const State& state) {
  state_ = state;
  // Every state change rebuilds the generator options.
  options_ = make_grain_generator_options(state_.grain_options);
}

void FilmGrainKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;

  // The canvas is the one taken when the stage was made.
  const states::Grain grain = grain_on_canvas(state_.grain_options, canvas_width_, canvas_height_);
  // k is measured against the canvas taken at construction, so the same canvas gives a larger k,
  // and a smaller blur radius, on a smaller frame.
  const float k = grain_canvas_factor(grain, destination->get_width(), destination->get_height());
  const float radius = film_grain_blur_radius(grain, k);
  void* queue = get_command_queue();
  auto& pool = grain_texture_pool();

  // Where the optical resolution softens the frame, the resampler convolves its columns itself
  // (from the row pass's planes): the softened frame is never written to an image and read back.
  std::optional<GrainRows> rows = grain_frame_rows(queue, source, destination, radius, grain.resolution_type,
                                                   is_wait_completed(), get_library_path());
  // Left default when rows were made: then only the row planes carry the frame.
  GrainFrame frame;
  if (!rows)
    frame = grain_frame(queue, source, destination, radius, grain.resolution_type, is_wait_completed(),
                        get_library_path());

  // The canvas texture is held to the device's largest 2D texture.
  const TextureDesc canvas =
      film_grain_texture_desc(destination->get_desc(), k, max_texture_size(TextureDesc::type2D));
  // The canvas stays the frame of reference, so the grain keeps its size against the frame at
  // every resolution.
  const GrainCanvasSampling sampling =
      grain_canvas_sampling(canvas, destination->get_width(), destination->get_height(), grain.scale.mapped());
  // One timer value drives both the generator and the box noise.
  const float timer = grain_timer(state_, GrainKind::film);
  // grain_source is either a GrainBoxNoise or a canvas buffer, which together with rows picks one
  // of the four resampler constructors; each resampler is made, run and dropped within the call.
  const auto resample = [&](auto grain_source) {
    if (rows)
      impl::FilmGrainKernelImpl(queue, state_, *rows, destination, std::move(grain_source), sampling, overscan_mask_,
                                is_wait_completed(), get_library_path())
          .process();
    else
      impl::FilmGrainKernelImpl(queue, state_, frame.frame, destination, std::move(grain_source), sampling,
                                overscan_mask_, is_wait_completed(), get_library_path())
          .process();
  };
  if (sampling.boxes) {
    // No canvas buffer is needed: the resampler makes the noise from the source frame's luminance.
    resample(GrainBoxNoise{options_, timer, source});
  } else {
    // Sized by grain_canvas_length, so the length checks in both the generator and the resampler
    // pass.
    auto canvas_buffer = pool.take_buffer(queue, grain_canvas_length(sampling), GrainTextureRole::canvas);
    FilmGrainGenerator generator(queue, options_, source, canvas_buffer, sampling, is_wait_completed(),
                                 get_library_path());
    generator.set_timer(timer);
    // The generator must be enqueued before the resampler that reads its canvas.
    generator.process();
    resample(canvas_buffer);
    // Only after every pass was enqueued: a failure above drops the buffer instead.
    pool.give_back(queue, std::move(canvas_buffer), GrainTextureRole::canvas);
  }
  // Runs on both paths; on the row path frame is still default.
  pool.give_back(std::move(frame.softened), GrainTextureRole::frame);
}

}  // namespace tessaran
