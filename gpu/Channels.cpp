/*
 * Splits a texture into per-channel float buffers and joins them back, each channel at its own
 * scaled size. ChannelsInput remembers the source size in set_source. On process it makes a
 * ChannelsHolder if it has none, then runs image_to_one_channel once for each channel that got a
 * buffer. ChannelsOutput runs one_channel_to_image once for each buffered channel of its holder,
 * alternating between the destination and a kept scratch texture. Both kernels take the same tail
 * of channel arguments from bind_channel_arguments, whose transform is enabled only on the side
 * its on_split or on_join flag names.
 */
#include "gpu/Channels.h"

#include <cmath>
#include <vector>

#include "gpu/PassKernel.h"

namespace tessaran {

ChannelTransform ChannelTransform::reversed() const {
  ChannelTransform t = *this;
  // Forward and inverse swap; TSRN_None or any other value is copied as is, as are slope, offset
  // and the flags.
  if (direction == TSRN_Forward) t.direction = TSRN_Inverse;
  else if (direction == TSRN_Inverse) t.direction = TSRN_Forward;
  return t;
}

namespace {

class ChannelsHolderImpl final : public ChannelsHolder {
 public:
  ChannelsHolderImpl(void* queue, const ChannelsDesc& desc, const std::array<bool, 4>& wanted) : desc_(desc) {
    for (int i = 0; i < 4; ++i) {
      ChannelsDesc& c = channels_[i];
      c = desc;
      // Example: width 10 at scale 0.25 gives floor(2.5) = 2; width 3 at 0.25 gives floor(0.75) =
      // 0, which the next lines raise to 1. A scale of 0 keeps a zero size.
      const float sx = desc.scale[i].x, sy = desc.scale[i].y;
      c.width = static_cast<std::uint64_t>(std::floor(static_cast<double>(desc.width) * sx));
      c.height = static_cast<std::uint64_t>(std::floor(static_cast<double>(desc.height) * sy));
      if (desc.width > 0 && sx > 0.0f && c.width == 0) c.width = 1;
      if (desc.height > 0 && sy > 0.0f && c.height == 0) c.height = 1;
      // A zero width or height gives length 0, so that channel gets no buffer and both kernels
      // skip it, as they skip channels not wanted.
      const std::size_t length = static_cast<std::size_t>(c.width * c.height) * sizeof(float);
      if (wanted[i] && length != 0) buffers_[i] = MemoryHolder::Make(queue, nullptr, length, 8);
    }
  }
  // at() throws std::out_of_range for an index outside 0 to 3.
  std::uint64_t get_width(int index) const override { return channels_.at(index).width; }
  std::uint64_t get_height(int index) const override { return channels_.at(index).height; }
  math::float2 get_scale(int index) const override { return desc_.scale.at(index); }
  const ChannelsDesc& get_desc() const override { return desc_; }
  // Null for a channel that was not wanted or has a zero size.
  std::shared_ptr<MemoryHolder> get_channel(int index) const override { return buffers_.at(index); }

 private:
  ChannelsDesc desc_;
  std::array<ChannelsDesc, 4> channels_;
  std::array<std::shared_ptr<MemoryHolder>, 4> buffers_;
};

float component(const math::float4& v, int i) { return v[i]; }

// The arguments the split and join kernels share, from index first on: the channel's buffer
// and size, its index, and the transform applied to it on this side (enabled only when the
// transform runs on this side).
template <class Buffer>
void bind_channel_arguments(CommandEncoder& encoder, std::uint32_t first, const Buffer& buffer, std::int32_t w,
                            std::int32_t h, int i, const ChannelTransform& transform, bool on_this_side) {
  encoder.bind_memory(buffer, first);
  encoder.bind_value(w, first + 1);
  encoder.bind_value(h, first + 2);
  encoder.bind_value(static_cast<std::int32_t>(i), first + 3);
  encoder.bind_value(component(transform.slope, i), first + 4);
  encoder.bind_value(component(transform.offset, i), first + 5);
  // The channel's enabled flag is passed only on the side that runs the transform; elsewhere 0
  // goes in its place, while slope, offset, direction and type are still bound.
  encoder.bind_value(on_this_side ? transform.enabled[i] : 0u, first + 6);
  encoder.bind_value(transform.direction, first + 7);
  encoder.bind_value(transform.type, first + 8);
}

}  // namespace

std::shared_ptr<ChannelsHolder> ChannelsHolder::Make(void* command_queue, const ChannelsDesc& desc,
                                                     const std::array<bool, 4>& wanted) {
  return std::make_shared<ChannelsHolderImpl>(command_queue, desc, wanted);
}

// ---- split ---------------------------------------------------------------------------------

ChannelsInput::ChannelsInput(void* command_queue, std::shared_ptr<TextureHolder> source,
                             const ChannelTransform& transform, const std::array<math::float2, 4>& scales,
                             const std::array<bool, 4>& wanted, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, "image_to_one_channel", nullptr, nullptr, wait_until_completed, library_path),
      scales_(scales),
      wanted_(wanted),
      transform_(transform) {
  set_source(source);
}

ChannelsInput::~ChannelsInput() = default;

void ChannelsInput::set_transform(const ChannelTransform& transform) { transform_ = transform; }
const ChannelTransform& ChannelsInput::get_transform() const { return transform_; }
std::shared_ptr<ChannelsHolder> ChannelsInput::get_holder() const { return holder_; }

void ChannelsInput::set_source(const std::shared_ptr<TextureHolder>& source) {
  Kernel::set_source(source);
  if (!source) {
    holder_.reset();
    return;
  }
  width_ = source->get_width();
  height_ = source->get_height();
  // A new size drops the holder so the next process builds buffers to match; a same-size source
  // keeps the holder, and any ChannelsOutput given it keeps seeing the same buffers.
  if (holder_ && (holder_->get_desc().width != width_ || holder_->get_desc().height != height_)) holder_.reset();
}

// Any destination is discarded: the split writes only into the holder's buffers.
void ChannelsInput::set_destination(const std::shared_ptr<TextureHolder>&) { Kernel::set_destination(nullptr); }

void ChannelsInput::process() {
  auto source = get_source();
  if (!source) return;
  // Built lazily from the size kept by set_source; the scales and wanted flags are fixed at
  // construction.
  if (!holder_) {
    ChannelsDesc desc;
    desc.width = width_;
    desc.height = height_;
    desc.scale = scales_;
    holder_ = ChannelsHolder::Make(get_command_queue(), desc, wanted_);
  }
  for (int i = 0; i < 4; ++i) {
    auto buffer = holder_->get_channel(i);
    if (!buffer) continue;
    const auto w = static_cast<std::int32_t>(holder_->get_width(i));
    const auto h = static_cast<std::int32_t>(holder_->get_height(i));
    // One dispatch per buffered channel, over that channel's reduced size: source texture at 0,
    // channel arguments from 1.
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(source, 0);
      bind_channel_arguments(encoder, 1, buffer, w, h, i, transform_, transform_.on_split);
      return CommandEncoder::Size{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 1};
    });
  }
}

// ---- join ----------------------------------------------------------------------------------

ChannelsOutput::ChannelsOutput(void* command_queue, std::shared_ptr<TextureHolder> destination,
                               std::shared_ptr<ChannelsHolder> holder, const ChannelTransform& transform,
                               bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "one_channel_to_image", nullptr, std::move(destination), wait_until_completed,
             library_path),
      holder_(std::move(holder)),
      transform_(transform) {}

ChannelsOutput::~ChannelsOutput() = default;

void ChannelsOutput::set_transform(const ChannelTransform& transform) { transform_ = transform; }
void ChannelsOutput::set_holder(const std::shared_ptr<ChannelsHolder>& holder) { holder_ = holder; }
const ChannelTransform& ChannelsOutput::get_transform() const { return transform_; }
// Any source is discarded: the join reads the holder's buffers and the texture the previous pass
// wrote.
void ChannelsOutput::set_source(const std::shared_ptr<TextureHolder>&) { Kernel::set_source(nullptr); }

void ChannelsOutput::process() {
  auto destination = get_destination();
  if (!destination || !holder_) return;
  std::vector<int> joined;
  for (int i = 0; i < 4; ++i)
    if (holder_->get_channel(i)) joined.push_back(i);
  // With no buffered channel the destination is left as is and no scratch is made.
  if (joined.empty()) return;
  // Each pass replaces one channel and keeps the others, so it reads the texture the previous
  // pass wrote; no pass may read the image it writes. The passes alternate between the
  // destination and a scratch texture, the last one writing the destination: an odd count
  // starts from a copy of the destination.
  TextureDesc desc = destination->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  // The scratch is device-only but otherwise matches the destination, and it is remade only when
  // the destination's description changes.
  if (!scratch_ || scratch_->get_desc() != desc) scratch_ = TextureHolder::Make(get_command_queue(), desc, nullptr);
  auto from = destination;
  // Example: with three channels the destination is copied to scratch, then the passes go scratch
  // to destination, destination to scratch, scratch to destination; two channels go destination to
  // scratch and back with no copy.
  if (joined.size() % 2 == 1) {
    PassKernel(get_command_queue(), destination, scratch_, is_wait_completed(), get_library_path()).process();
    from = scratch_;
  }
  for (const int i : joined) {
    const auto to = from == destination ? scratch_ : destination;
    auto buffer = holder_->get_channel(i);
    const auto w = static_cast<std::int32_t>(holder_->get_width(i));
    const auto h = static_cast<std::int32_t>(holder_->get_height(i));
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(from, 0);
      encoder.bind_texture(to, 1);
      bind_channel_arguments(encoder, 2, buffer, w, h, i, transform_, transform_.on_join);
      // The grid spans the whole target texture rather than the channel's reduced size, since
      // every texel of the target must carry the other channels over.
      return CommandEncoder::Size{to->get_width(), to->get_height(), 1};
    });
    from = to;
  }
}

}  // namespace tessaran
