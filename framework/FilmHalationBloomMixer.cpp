#include "framework/FilmHalationBloomMixer.h"

#include "framework/FilmBloom.h"
#include "framework/FilmHalation.h"
#include "framework/WorkingPool.h"

namespace tessaran {

HalationBloomMixer::HalationBloomMixer(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                       const std::string& library_path)
    : Kernel(command_queue, "kernel_halation_bloom_mixer", std::move(source), std::move(destination),
             wait_until_completed, library_path) {
  update(state);
}

HalationBloomMixer::~HalationBloomMixer() = default;

void HalationBloomMixer::update(const State& state) {
  bloom_mask_mode_ = state.bloom_options.mask_view.mode;
  halation_mask_mode_ = state.halation_options.mask_view.mode;
  state_ = state;
  state_.bloom_options.mask_view.mode = true;
  state_.halation_options.mask_view.mode = false;
}

void HalationBloomMixer::bind_arguments(CommandEncoder& encoder) {
  const auto flag = [](bool on) { return static_cast<std::uint32_t>(on ? 1 : 0); };
  // A disabled effect has no layer; its slot takes the source, which the pass never reads.
  encoder.bind_texture(bloom_layer_ ? bloom_layer_ : get_source(), 2);
  encoder.bind_texture(halation_layer_ ? halation_layer_ : get_source(), 3);
  encoder.bind_value(flag(state_.bloom_options.enabled), 4);
  encoder.bind_value(flag(state_.halation_options.enabled), 5);
  encoder.bind_value(flag(bloom_mask_mode_), 6);
  encoder.bind_value(flag(halation_mask_mode_), 7);
}

void HalationBloomMixer::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();

  // Only the layers of the effects that run are made. The halation layer carries the frame
  // itself (the composite), so it keeps the source's precision; the bloom layer, made only for
  // the mask views, holds the glow alone, in half floats. The composite is a frame like the
  // chains' scratch frames and comes from their pool.
  if (state_.halation_options.enabled) {
    TextureDesc desc = source->get_desc();
    desc.mem_flags = TextureDesc::kDeviceOnly;
    halation_layer_ = working_pool().lend(queue, desc);
    HalationKernel halation(queue, state_, nullptr, nullptr, wait, library);
    halation.set_extra_texture(get_extra_texture());
    halation.set_overscan_mask(overscan_mask_);
    halation.process(source, halation_layer_);
  }
  if (state_.bloom_options.enabled) {
    FilmBloomKernel bloom(queue, state_, nullptr, nullptr, wait, library);
    bloom.set_extra_texture(get_extra_texture());
    bloom.set_overscan_mask(overscan_mask_);
    const bool same_size =
        destination->get_width() == source->get_width() && destination->get_height() == source->get_height();
    if (halation_layer_ && same_size && !bloom_mask_mode_ && !halation_mask_mode_) {
      // Both glows shown: the join is the composite plus the glow, which the bloom's blend lays
      // on the composite itself as it writes the destination (the bloom runs in its mask view
      // here, so it yields the glow alone).
      bloom.set_base(halation_layer_);
      bloom.process(source, destination);
      halation_layer_.reset();
      return;
    }
    TextureDesc desc = source->get_desc();
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = TextureDesc::kDeviceOnly;
    bloom_layer_ = TextureHolder::Make(queue, desc);
    bloom.process(source, bloom_layer_);
  }
  Kernel::process();
  bloom_layer_.reset();
  halation_layer_.reset();
}

}  // namespace tessaran
