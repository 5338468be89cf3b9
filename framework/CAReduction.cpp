#include "framework/CAReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/BlurWeights.h"
#include "gpu/Channels.h"
#include "gpu/Morphology.h"
#include "gpu/PassKernel.h"
#include "gpu/UnaryKernel.h"
#include "framework/WorkingPool.h"
#include "framework/WorkingTexture.h"

namespace tessaran {

namespace {
constexpr std::uint64_t kStrip = 16;  // CA_REDUCTION_STRIP
// A tile of the chroma average: SATURATION_LANES lines across the pass, SATURATION_LENGTH along.
constexpr std::uint64_t kSaturationLanes = 16;
constexpr std::uint64_t kSaturationLength = 32;
}

CAReductionKernel::CAReductionKernel(void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : ResampleKernel(command_queue, source, nullptr, TSRN_Bilinear, wait_until_completed, library_path),
      state_(state),
      destination_(std::move(destination)) {}

CAReductionKernel::~CAReductionKernel() = default;

void CAReductionKernel::update(const State& state) { state_ = state; }

std::shared_ptr<TextureHolder> CAReductionKernel::get_destination() const { return destination_; }

void CAReductionKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  destination_ = destination;
}

TextureDesc CAReductionKernel::working_desc(const TextureDesc& source, float basic_size) {
  TextureDesc desc = tessaran::working_desc(source, basic_size);
  desc.pixel_format = TextureDesc::rgba16float;
  return desc;
}

void CAReductionKernel::process() {
  auto source = get_source();
  const auto destination = destination_;
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  if (source == destination) {
    // Asked to work in place: the replacement pass reads the frame from a copy, since a kernel
    // must not read the image it writes.
    TextureDesc frame = source->get_desc();
    frame.mem_flags = TextureDesc::kDeviceOnly;
    auto copy = TextureHolder::Make(queue, frame, nullptr);
    PassKernel(queue, source, copy, wait, library).process();
    source = copy;
  }
  const auto& ca = state_.input.ca_reduction;

  // The working textures come from the shared pool: hosts make a chain per frame, and fresh
  // textures would fault in every page each frame. A pass reads only texels that a pass before
  // it wrote in this frame, except in the skipped tiles of the chroma average, whose texels the
  // final pass reads and discards.
  TextureDesc desc = working_desc(source->get_desc(), ca.basic_size);
  const auto lend = [&](const char* label) {
    desc.label = label;
    return working_pool().lend(queue, desc);
  };
  a_ = lend("Defringe working copy");
  b_ = lend("Defringe blurred copy");
  c_ = lend("Defringe edges");
  last_working_height_ = desc.height;

  // The working copy: the underlying bilinear resample from the source into A.
  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_texture(a_, 1);
    return CommandEncoder::Size{a_->get_width(), a_->get_height(), 1};
  });

  // Highlights are judged on a blur taken in a log scale, so that bright areas spread.
  ChannelTransform log_scale;
  log_scale.type = TSRN_log_linear;
  log_scale.slope = math::float4(12.75f, 12.75f, 12.75f, 0.0f);
  log_scale.offset = math::float4(1.0f, 1.0f, 1.0f, 0.0f);
  log_scale.enabled = {1, 1, 1, 0};
  log_scale.direction = TSRN_Forward;
  log_scale.on_split = true;
  log_scale.on_join = true;
  const float radius = ca.details.mapped();
  std::vector<float> weights;
  gaussian_blur_weights(radius, 0.001f, weights);
  if (weights.empty()) {
    // Radius 0 (Details at 0) has no blur to take: the highlights are judged unblurred. The
    // blur would leave B as it was made, and device memory can hold anything then.
    PassKernel(queue, a_, b_, wait, library).process();
  } else {
    GaussianBlur(queue, a_, b_, radius, log_scale, TSRN_ADDRESS_CLAMP, 0.001f, wait, library).process();
  }

  EdgesDetector(queue, EdgesDetector::Options{1.0f, 2.0f, 3.0f, 4.0f}, a_, c_, wait, library).process();

  // The fringe mask and its grown, weighted form live in planes of whole strips a line, lent by
  // the shared pool: they are read only by the passes below, never through the image calls.
  const std::uint64_t w = desc.width, h = desc.height, strips = (w + kStrip - 1) / kStrip;
  const std::int32_t stride = static_cast<std::int32_t>(strips * kStrip);
  const int2 working_size{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
  auto mask = working_pool().lend_buffer(queue, 3 * sizeof(std::uint16_t) * strips * kStrip * h);
  const auto weight = working_pool().lend_buffer(queue, sizeof(float) * strips * kStrip * h);
  StripFunction(queue, "kernel_ca_reduction_overlay", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(a_, 0);
    encoder.bind_memory(mask, 1);
    encoder.bind_value(stride, 2);
    encoder.bind_texture(c_, 3);
    encoder.bind_texture(b_, 4);
    encoder.bind_value(ca.amount.mapped(), 5);
    encoder.bind_value(ca.details.mapped() * 0.25f, 6);
    return CommandEncoder::Size{strips, h, 1};
  });
  StripFunction(queue, "kernel_ca_reduction_weight", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(mask, 0);
    encoder.bind_value(stride, 1);
    encoder.bind_value(working_size, 2);
    encoder.bind_memory(weight, 3);
    return CommandEncoder::Size{strips, h, 1};
  });
  // The edges and the mask are spent: back to the pool for the stages after this one.
  c_.reset();
  mask.reset();

  const int average_size = static_cast<int>(std::ceil(radius * 0.5f)) + 1;
  if (whole_average_ || average_size > SaturationAverage::kMaxTiledSize) {
    SaturationAverage(queue, a_, a_, average_size, 1, wait, library).process();
  } else {
    // The average along the lines into the blurred copy (spent since the mask pass), then down
    // the columns back into A, each pass only in the tiles whose texels the final pass may read.
    const auto line = b_;
    const auto average = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
                             bool along_lines) {
      StripFunction(queue, "kernel_ca_saturation_average", wait, library).execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(from, 0);
        encoder.bind_texture(to, 1);
        encoder.bind_value(static_cast<std::int32_t>(average_size), 2);
        encoder.bind_value(along_lines ? int2{1, 0} : int2{0, 1}, 3);
        encoder.bind_memory(weight, 4);
        encoder.bind_value(stride, 5);
        encoder.bind_value(along_lines ? int2{1, 1 + average_size} : int2{1, 1}, 6);
        const std::uint64_t tile_w = along_lines ? kSaturationLength : kSaturationLanes;
        const std::uint64_t tile_h = along_lines ? kSaturationLanes : kSaturationLength;
        return CommandEncoder::Size{(w + tile_w - 1) / tile_w, (h + tile_h - 1) / tile_h, 1};
      });
    };
    average(a_, line, true);
    average(line, a_, false);
  }

  const std::uint64_t width = destination->get_width(), height = destination->get_height();
  StripFunction(queue, "kernel_ca_reduction_strips", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    encoder.bind_texture(destination, 1);
    encoder.bind_memory(weight, 2);
    encoder.bind_value(stride, 3);
    encoder.bind_value(working_size, 4);
    encoder.bind_texture(a_, 5);
    return CommandEncoder::Size{(width + kStrip - 1) / kStrip, height, 1};
  });

  a_.reset();
  c_.reset();
  b_.reset();
}

}  // namespace tessaran
