#include "framework/FilmHalation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "framework/StripKernel.h"
#include "gpu/BlendKernel.h"
#include "gpu/BlurWeights.h"
#include "gpu/MemoryHolder.h"
#include "gpu/Morphology.h"
#include "gpu/UnaryKernel.h"
#include "framework/WorkingPool.h"
#include "framework/WorkingTexture.h"

namespace tessaran {

namespace {

// The strip width and the planes of the layer pass (HALATION_STRIP and HALATION_PLANES of
// FilmHalation.cl), of which the first four in the buffer (the light and the mask) are kept
// when the softened frame is the frame itself.
constexpr std::uint64_t kHalationStrip = 16;
constexpr std::uint64_t kHalationPlanes = 7, kLightAndMaskPlanes = 4;
// The mask's channels in the dilation's planes and the widest window its kernels take
// (HALATION_DILATE_MAX of FilmHalation.cl).
constexpr std::uint64_t kDilatePlanes = 4;
constexpr int kDilateMax = 24;
// The planes form's blur lists reach at most this far (HALATION_BLUR_MAX_REACH), and its column
// pass's targets (HALATION_TO_MASK, _NEXT, _LAYER).
constexpr std::size_t kBlurMaxReach = 40;
// The rows of a strip each work item of the planes form's working pass takes
// (HALATION_WORKING_ROWS), and of its dilation's column pass (HALATION_COLUMN_ROWS).
constexpr std::uint64_t kWorkingRows = 4, kColumnRows = 4;
constexpr std::int32_t kToMask = 0, kToNext = 1, kToLayer = 2;
// The Gaussian tail the blurs leave out.
constexpr float kBlurAccuracy = 1e-8f;

// Each work item of the working and planes passes covers a strip: narrow groups, as for every
// strip kernel.
using HalationStrips = StripFunction;

// Basic sizes that are not a positive number (a damaged preset) count as the frame's own
// height: the stage then works at full size with the radii of a frame of that size.
bool usable_basic_size(float basic_size) { return std::isfinite(basic_size) && basic_size > 0.0f; }

// The blurs spread light in a log scale (offset 1), so a bright core keeps its weight against
// the dark around it; red and green only, blue is never blurred.
ChannelTransform halation_log_scale(float red_slope, float green_slope, float blue_slope) {
  ChannelTransform t;
  t.type = TSRN_log_linear;
  t.slope = math::float4(red_slope, green_slope, blue_slope, 0.0f);
  t.offset = math::float4(1.0f, 1.0f, 1.0f, 0.0f);
  t.enabled = {1, 1, 0, 0};
  t.direction = TSRN_Forward;
  t.on_split = true;
  t.on_join = true;
  return t;
}

// The Gaussian list of one blurred channel for the planes form, which convolves at the working
// size only: false for a radius the shared blur would take at a reduced size or a list longer
// than the planes kernels take. Radius 0 leaves the channel as it is: the list [1].
bool planes_blur_list(float radius, std::vector<float>& list) {
  if (gaussian_blur_weights(radius, kBlurAccuracy, list) != 1.0f) return false;
  if (list.empty()) list.push_back(1.0f);
  return list.size() / 2 <= kBlurMaxReach;
}

}  // namespace

HalationRadii halation_radii(const states::Halation& halation, float working_height) {
  const float basic = halation.basic_size;
  const float ratio = usable_basic_size(basic) ? working_height / basic : 1.0f;
  const float power = halation.power.mapped();
  HalationRadii r;
  r.r1 = halation.local_diffusion.mapped() * (halation.smoothness.mapped() / 3.0f + 1.0f) * ratio +
         halation.global_diffusion.mapped() * 0.7734f;
  r.r2 = r.r1 * halation.hue.mapped();
  r.second = {r.r1 * (1.0f + power), r.r2 * (1.0f + power)};
  r.dilation = static_cast<int>(std::floor(3.0f * (1.0f - halation.exposure.high.mapped()))) + 4;
  r.first_slope = {6.35f * (1.0f + power), 4.35f * (1.0f + power)};
  return r;
}

float halation_mask_shift(const HalationRadii& radii) {
  // The largest level of the scale, 2^(slope - 1 - shift), stays within 2^15.
  const float slope = std::max(radii.first_slope[0], radii.first_slope[1]);
  return std::max(0.0f, std::ceil(slope - 16.0f));
}

TextureDesc halation_working_desc(const TextureDesc& source, float basic_size) {
  TextureDesc desc = working_desc(source, basic_size);
  desc.pixel_format = TextureDesc::rgba16float;
  return desc;
}

HalationKernel::HalationKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                               const std::string& library_path)
    : ResampleKernel(command_queue, std::move(source), nullptr, TSRN_Bilinear, wait_until_completed, library_path),
      state_(state),
      destination_(std::move(destination)) {
  // The layer pass: a work item lays its strip on two rows of the frame.
  auto layer = std::make_shared<StripKernel>(
      command_queue, "kernel_halation_layer", nullptr, nullptr,
      [this](CommandEncoder& encoder) {
        const auto& h = state_.halation_options;
        if (!overscan_mask_) {
          // A 1 x 1 mask stands for "no mask" in the kernel.
          TextureDesc desc = get_source()->get_desc();
          desc.width = 1;
          desc.height = 1;
          overscan_mask_ = TextureHolder::Make(get_command_queue(), desc);
        }
        const float power = h.power.mapped();
        encoder.bind_memory(planes_, 2);
        encoder.bind_value(static_cast<std::int32_t>(planes_stride_), 3);
        encoder.bind_value(working_size_, 4);
        encoder.bind_value(static_cast<std::uint32_t>(h.mask_view.mode ? 1 : 0), 5);
        encoder.bind_value(h.opacity.mapped(), 6);
        encoder.bind_value(h.exposure.threshold.mapped(), 7);
        encoder.bind_value(h.exposure.low.mapped(), 8);
        encoder.bind_value(h.exposure.high.mapped(), 9);
        encoder.bind_value(h.global_diffusion.mapped(), 10);
        encoder.bind_value(1.0f / (power - h.power.lo + 1.0f), 11);
        encoder.bind_value(h.blue_compensation.mapped(), 12);
        encoder.bind_value(power, 13);
        encoder.bind_texture(overscan_mask_, 14);
        encoder.bind_value(static_cast<std::uint32_t>(softened_in_planes_ ? 1 : 0), 15);
      },
      wait_until_completed, library_path);
  layer->set_rows(2);
  layer_pass_ = layer;
  auto edges = [this](CommandEncoder& encoder) {
    const auto& exposure = state_.halation_options.exposure;
    encoder.bind_value(exposure.low.mapped(), 2);
    encoder.bind_value(exposure.high.mapped(), 3);
  };
  contrast_pass_ = std::make_shared<Kernel>(command_queue, "kernel_halation_contrast", nullptr, nullptr, edges,
                                            wait_until_completed, library_path);
  working_pass_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_working", wait_until_completed,
                                                   library_path);
  planes_pass_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_planes", wait_until_completed,
                                                  library_path);
  dilate_rows_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_dilate_rows", wait_until_completed,
                                                  library_path);
  dilate_columns_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_dilate_columns",
                                                     wait_until_completed, library_path);
  working_planes_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_working_planes",
                                                     wait_until_completed, library_path);
  dilate_rows_planes_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_dilate_rows_planes",
                                                         wait_until_completed, library_path);
  dilate_columns_planes_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_dilate_columns_planes",
                                                            wait_until_completed, library_path);
  blur_rows_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_blur_rows", wait_until_completed,
                                                library_path);
  blur_rows_mask_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_blur_rows_mask",
                                                     wait_until_completed, library_path);
  blur_columns_ = std::make_shared<HalationStrips>(command_queue, "kernel_halation_blur_columns",
                                                   wait_until_completed, library_path);
}

HalationKernel::~HalationKernel() = default;

bool HalationKernel::process_on_planes(const TextureDesc& desc, const HalationRadii& radii) {
  std::vector<float> lists[4];
  const float radius[4] = {radii.r1, radii.r2, radii.second[0], radii.second[1]};
  for (int i = 0; i < 4; ++i)
    if (!planes_blur_list(radius[i], lists[i])) return false;
  if (radii.dilation < 0 || radii.dilation > kDilateMax) return false;

  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const auto& h = state_.halation_options;
  std::shared_ptr<MemoryHolder> weights[4];
  for (int i = 0; i < 4; ++i) weights[i] = MemoryHolder::Make(queue, lists[i].data(), lists[i].size() * sizeof(float));
  const std::uint64_t hh = desc.height;
  const std::uint64_t strips = planes_stride_ / kHalationStrip;
  const std::uint64_t plane = planes_stride_ * hh;
  const int2 dim{static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
  const auto stride = static_cast<std::int32_t>(planes_stride_);
  // The light and the blurs' rows in pairs of float planes (red, green). The mask waits in
  // layer planes the blurs fill last, its dilation's rows (three half planes) in the rows'
  // buffer, and the mask's blur input in its own layer planes. A fresh buffer faults in every
  // page as the first pass writes it, so the rows come from the pool with the layer planes. The
  // pool keeps no more than its limit idle, and a light kept there takes the place of buffers
  // the bloom gives back after it (which then fault in again the next frame, more than the
  // light would): the light is made afresh.
  const std::size_t pair = 2 * plane * sizeof(float);
  auto light = MemoryHolder::Make(queue, nullptr, pair, 8);
  auto rows = working_pool().lend_buffer(queue, pair);
  const auto& dilated = rows;
  const math::float2 first_slope(radii.first_slope[0], radii.first_slope[1]);
  const math::float2 second_slope(3.35f, 2.35f);
  const float mask_shift = halation_mask_shift(radii);

  const auto& exposure = h.exposure;
  working_planes_->set_wait_completed(wait);
  working_planes_->execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(get_source(), 0);
    encoder.bind_value(dim, 1);
    encoder.bind_value(exposure.low.mapped(), 2);
    encoder.bind_value(exposure.high.mapped(), 3);
    encoder.bind_memory(planes_, 4);
    encoder.bind_value(stride, 5);
    encoder.bind_memory(light, 6);
    encoder.bind_value(first_slope, 7);
    encoder.bind_value(static_cast<std::int32_t>(softened_in_planes_ ? 1 : 0), 8);
    return CommandEncoder::Size{strips, (hh + kWorkingRows - 1) / kWorkingRows, 1};
  });
  dilate_rows_planes_->set_wait_completed(wait);
  dilate_rows_planes_->execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(planes_, 0);
    encoder.bind_memory(dilated, 1);
    encoder.bind_value(stride, 2);
    encoder.bind_value(dim, 3);
    encoder.bind_value(static_cast<std::int32_t>(radii.dilation), 4);
    return CommandEncoder::Size{strips, hh, 1};
  });
  dilate_columns_planes_->set_wait_completed(wait);
  dilate_columns_planes_->execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(dilated, 0);
    encoder.bind_value(stride, 1);
    encoder.bind_value(dim, 2);
    encoder.bind_value(static_cast<std::int32_t>(radii.dilation), 3);
    encoder.bind_memory(planes_, 4);
    encoder.bind_value(first_slope, 5);
    encoder.bind_value(mask_shift, 6);
    return CommandEncoder::Size{strips, (hh + kColumnRows - 1) / kColumnRows, 1};
  });

  blur_rows_->set_wait_completed(wait);
  blur_rows_mask_->set_wait_completed(wait);
  blur_columns_->set_wait_completed(wait);
  // `from` null: the mask's blur, whose input lies in its layer planes, 2^-mask_shift of its scale.
  const auto blur = [&](const std::shared_ptr<MemoryHolder>& from, int first, math::float2 slope,
                        std::int32_t target, math::float2 next, const std::shared_ptr<MemoryHolder>& to) {
    const int2 counts{static_cast<std::int32_t>(lists[first].size()),
                      static_cast<std::int32_t>(lists[first + 1].size())};
    (from ? blur_rows_ : blur_rows_mask_)->execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(from ? from : planes_, 0);
      encoder.bind_memory(rows, 1);
      encoder.bind_value(stride, 2);
      encoder.bind_value(dim, 3);
      encoder.bind_memory(weights[first], 4);
      encoder.bind_memory(weights[first + 1], 5);
      encoder.bind_value(counts, 6);
      return CommandEncoder::Size{strips, hh, 1};
    });
    blur_columns_->execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(rows, 0);
      encoder.bind_value(stride, 1);
      encoder.bind_value(dim, 2);
      encoder.bind_memory(weights[first], 3);
      encoder.bind_memory(weights[first + 1], 4);
      encoder.bind_value(counts, 5);
      encoder.bind_value(slope, 6);
      encoder.bind_value(target, 7);
      encoder.bind_value(next, 8);
      // Targets that write no float planes take the rows in the slot; they are not written.
      encoder.bind_memory(to ? to : rows, 9);
      encoder.bind_memory(planes_, 10);
      encoder.bind_value(from ? 0.0f : mask_shift, 11);
      return CommandEncoder::Size{strips, hh, 1};
    });
  };
  // The mask, then the light twice: the first blur's columns leave the light in the second's
  // scale in its own planes, which its rows pass has read (the queue runs the passes in order).
  blur(nullptr, 0, first_slope, kToMask, second_slope, nullptr);
  blur(light, 0, first_slope, kToNext, second_slope, light);
  blur(light, 2, second_slope, kToLayer, second_slope, nullptr);
  return true;
}

void HalationKernel::process() {
  const auto source = get_source();
  const auto destination = destination_;
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  const auto& h = state_.halation_options;

  const TextureDesc desc = halation_working_desc(source->get_desc(), h.basic_size);

  // The layer pass's planes (see FilmHalation.cl), rows padded to whole strips.
  const std::uint64_t w = desc.width, hh = desc.height;
  const std::uint64_t strips = (w + kHalationStrip - 1) / kHalationStrip;
  planes_stride_ = strips * kHalationStrip;
  const std::size_t plane_bytes = planes_stride_ * hh * sizeof(std::uint16_t);
  working_size_ = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(hh)};

  const float smoothness = h.smoothness.mapped();
  const bool soften = smoothness > 0.0f;
  const HalationRadii radii = halation_radii(h, static_cast<float>(desc.height));
  last_radii_ = radii;
  // Without smoothness the stage runs on buffer planes between the frame and the destination
  // unless a blur is too wide for them; else through the working textures. At the frame's own
  // size without smoothness the softened frame is the frame: the planes form leaves it out of
  // the planes and the layer pass reads the frame's texels instead.
  if (!soften && !texture_path_) {
    const auto& frame = source->get_desc();
    softened_in_planes_ = desc.width != frame.width || desc.height != frame.height;
    const std::uint64_t kept = softened_in_planes_ ? kHalationPlanes : kLightAndMaskPlanes;
    planes_ = working_pool().lend_buffer(queue, kept * plane_bytes);
    if (process_on_planes(desc, radii)) {
      layer_pass_->process(source, destination);
      planes_.reset();
      return;
    }
  }
  softened_in_planes_ = true;
  planes_ = working_pool().lend_buffer(queue, kHalationPlanes * plane_bytes);
  reuse_or_make(get_command_queue(), halation_, desc);
  reuse_or_make(get_command_queue(), halation_mask_, desc);

  // The working copy (the stage's own bilinear resample), the mask and, without smoothness, the
  // softened frame's planes from one reading of the frame. Without smoothness the blend would
  // return its base, the frame read bicubically at the working size (at the frame's own size
  // each texel), so the working pass reads it so itself; and nothing but the contrast pass
  // reads the copy then, so the working pass writes its contrast into the light texture.
  if (soften) reuse_or_make(get_command_queue(), resampled_, desc);
  const auto& exposure = h.exposure;
  working_pass_->set_wait_completed(wait);
  working_pass_->execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_texture(soften ? resampled_ : halation_, 1);
    encoder.bind_texture(halation_mask_, 2);
    encoder.bind_value(exposure.low.mapped(), 3);
    encoder.bind_value(exposure.high.mapped(), 4);
    encoder.bind_memory(planes_, 5);
    encoder.bind_value(static_cast<std::int32_t>(planes_stride_), 6);
    encoder.bind_value(static_cast<std::int32_t>(soften ? 0 : 1), 7);
    return CommandEncoder::Size{strips, hh, 1};
  });

  // Smoothness softens the working copy towards its eroded self. At 0 the blend returns its
  // base unchanged, so neither the erosion nor the blend is run.
  if (soften) {
    ErodeKernel(queue, resampled_, halation_, 1, 1, wait, library).process();
    // A texture of its own: the blend reads its base around each texel.
    auto softened = TextureHolder::Make(queue, desc, nullptr);
    BlendKernel(queue, resampled_, softened, halation_, nullptr, smoothness, TSRN_Normal, TSRN_Bicubic, wait, library)
        .process();
    resampled_ = softened;
  }

  // The dilation passes through half-float planes and the blur through intermediates of its
  // own, so no pass reads the image it writes. The dilation's own kernels store the rows pass
  // in the planes, where the shared filter writes and reads a texture twice; windows wider than
  // they take go to the shared filter.
  if (radii.dilation >= 0 && radii.dilation <= kDilateMax) {
    auto dilated = MemoryHolder::Make(queue, nullptr, kDilatePlanes * planes_stride_ * hh * sizeof(std::uint16_t), 8);
    dilate_rows_->set_wait_completed(wait);
    dilate_rows_->execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(halation_mask_, 0);
      encoder.bind_memory(dilated, 1);
      encoder.bind_value(static_cast<std::int32_t>(planes_stride_), 2);
      encoder.bind_value(static_cast<std::int32_t>(radii.dilation), 3);
      return CommandEncoder::Size{strips, hh, 1};
    });
    dilate_columns_->set_wait_completed(wait);
    dilate_columns_->execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(dilated, 0);
      encoder.bind_value(static_cast<std::int32_t>(planes_stride_), 1);
      encoder.bind_value(static_cast<std::int32_t>(radii.dilation), 2);
      encoder.bind_texture(halation_mask_, 3);
      return CommandEncoder::Size{strips, hh, 1};
    });
  } else {
    DilateKernel(queue, halation_mask_, halation_mask_, radii.dilation, 1, wait, library).process();
  }

  GaussianBlur blur(queue, halation_, halation_, std::array<float, 4>{radii.r1, radii.r2, 0.0f, 0.0f},
                    halation_log_scale(radii.first_slope[0], radii.first_slope[1], 4.0f), TSRN_ADDRESS_CLAMP, 1e-8f, wait,
                    library);
  blur.process(halation_mask_, halation_mask_);
  if (soften) contrast_pass_->process(resampled_, halation_);
  blur.process(halation_, halation_);
  blur.set_transform(halation_log_scale(3.35f, 2.35f, 1.0f));
  blur.set_radius({radii.second[0], radii.second[1], 0.0f, 0.0f});
  blur.process(halation_, halation_);

  // The working copy becomes the frame again, softened as before when smoothness asks.
  if (soften) {
    ErodeKernel(queue, resampled_, resampled_, 1, 1, wait, library).process();
    // A texture of its own: the blend reads its overlay around each texel.
    auto softened = TextureHolder::Make(queue, resampled_->get_desc(), nullptr);
    BlendKernel(queue, source, softened, resampled_, nullptr, smoothness, TSRN_Normal, TSRN_Bicubic, wait, library)
        .process();
    resampled_ = softened;
  }
  planes_pass_->set_wait_completed(wait);
  planes_pass_->execute([&](CommandEncoder& encoder) {
    // Without smoothness the softened slot is not read; it takes a texture the pass reads anyway.
    encoder.bind_texture(soften ? resampled_ : halation_mask_, 0);
    encoder.bind_texture(halation_, 1);
    encoder.bind_texture(halation_mask_, 2);
    encoder.bind_memory(planes_, 3);
    encoder.bind_value(static_cast<std::int32_t>(planes_stride_), 4);
    encoder.bind_value(static_cast<std::int32_t>(soften ? 0 : 1), 5);
    return CommandEncoder::Size{strips, hh, 1};
  });

  layer_pass_->process(source, destination);

  halation_.reset();
  resampled_.reset();
  halation_mask_.reset();
  planes_.reset();
}

}  // namespace tessaran
