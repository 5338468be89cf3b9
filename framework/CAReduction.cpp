#include "framework/CAReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/BlurWeights.h"
#include "gpu/Channels.h"
#include "gpu/Morphology.h"
#include "gpu/PassKernel.h"
#include "gpu/RgbaPlane.h"
#include "gpu/UnaryKernel.h"
#include "framework/StripKernel.h"
#include "framework/WorkingTexture.h"

namespace tessaran {

CAReductionKernel::CAReductionKernel(void* command_queue, const State& state,
                                     std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : ResampleKernel(command_queue, source, nullptr, TSRN_Bilinear, wait_until_completed, library_path),
      state_(state),
      destination_(std::move(destination)) {
  if (source) {
    const TextureDesc desc = working_desc(source->get_desc(), state_.input.ca_reduction.basic_size);
    reuse_or_make(get_command_queue(), a_, desc);
    reuse_or_make(get_command_queue(), c_, desc);
    reuse_or_make(get_command_queue(), b_, desc);
  }
  overlay_pass_ = std::make_shared<StripKernel>(
      command_queue, "kernel_ca_reduction_overlay", nullptr, nullptr,
      [this](CommandEncoder& encoder) {
        const auto& ca = state_.input.ca_reduction;
        encoder.bind_texture(c_, 2);
        encoder.bind_texture(b_, 3);
        encoder.bind_value(ca.amount.mapped(), 4);
        encoder.bind_value(ca.details.mapped() * 0.25f, 5);
      },
      wait_until_completed, library_path);
  reduction_pass_ = std::make_shared<StripKernel>(
      command_queue, "kernel_ca_reduction_strips", nullptr, nullptr,
      [this](CommandEncoder& encoder) {
        mask_plane_.bind(encoder, 2);
        average_plane_.bind(encoder, 5);
      },
      wait_until_completed, library_path);
}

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

  const TextureDesc desc = working_desc(source->get_desc(), ca.basic_size);
  reuse_or_make(get_command_queue(), a_, desc);
  reuse_or_make(get_command_queue(), c_, desc);
  reuse_or_make(get_command_queue(), b_, desc);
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

  // The mask pass reads the edge map and replaces it; it writes a fresh texture, since one
  // kernel must not read and write the same image.
  auto mask = TextureHolder::Make(queue, desc, nullptr);
  overlay_pass_->process(a_, mask);
  c_ = mask;

  DilateKernel(queue, c_, c_, 1, 1, wait, library).process();
  const int average_size = static_cast<int>(std::ceil(radius * 0.5f)) + 1;
  SaturationAverage(queue, a_, a_, average_size, 1, wait, library).process();

  // The full-size pass reads the mask and the average bilinearly, about four times each per
  // working texel: from plane copies, not through the half-float images' read calls.
  mask_plane_ = RgbaPlane::Of(queue, c_, wait, library, {}, true);
  average_plane_ = RgbaPlane::Of(queue, a_, wait, library, {}, true);
  reduction_pass_->process(source, destination);
  mask_plane_ = {};
  average_plane_ = {};

  a_.reset();
  c_.reset();
  b_.reset();
}

}  // namespace tessaran
