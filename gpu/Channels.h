#pragma once
// Splitting a texture into one float buffer per channel and joining the buffers back. Each
// channel may live at its own reduced size and in another tone scale on the way.
#include <array>
#include <cstdint>
#include <memory>

#include "common/Math.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

enum TransformType : std::int32_t { TSRN_log_linear = 0, TSRN_pow_linear = 1 };
enum TransformDirection : std::int32_t { TSRN_Forward = 0, TSRN_Inverse = 1, TSRN_None = 2 };

struct ChannelTransform {
  std::int32_t type = TSRN_log_linear;
  math::float4 slope{0.0f, 0.0f, 0.0f, 0.0f};
  math::float4 offset{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<std::uint32_t, 4> enabled{0, 0, 0, 0};
  std::int32_t direction = TSRN_None;
  bool on_split = true;
  bool on_join = true;

  // The same curve run the other way (none stays none).
  ChannelTransform reversed() const;
};

struct ChannelsDesc {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::array<math::float2, 4> scale{math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f),
                                    math::float2(1.0f, 1.0f)};
};

class ChannelsHolder : public std::enable_shared_from_this<ChannelsHolder> {
 public:
  virtual std::uint64_t get_width(int index) const = 0;
  virtual std::uint64_t get_height(int index) const = 0;
  virtual math::float2 get_scale(int index) const = 0;
  virtual const ChannelsDesc& get_desc() const = 0;
  virtual std::shared_ptr<MemoryHolder> get_channel(int index) const = 0;
  virtual std::size_t size() const { return 4; }
  virtual ~ChannelsHolder() = default;

  // Channel i is floor(width * scale[i].x) x floor(height * scale[i].y); a wanted channel whose
  // size is not zero gets a device-only buffer. A reduced size that truncates to zero is kept
  // at one texel, so a wide blur of a small image still has a buffer to blur.
  static std::shared_ptr<ChannelsHolder> Make(void* command_queue, const ChannelsDesc& desc,
                                              const std::array<bool, 4>& wanted);
};

// Splits the source into the holder's buffers ("image_to_one_channel"); it has no destination.
class ChannelsInput : public Kernel {
 public:
  ChannelsInput(void* command_queue, std::shared_ptr<TextureHolder> source, const ChannelTransform& transform,
                const std::array<math::float2, 4>& scales, const std::array<bool, 4>& wanted,
                bool wait_until_completed = false, const std::string& library_path = "");
  ~ChannelsInput() override;

  virtual void set_transform(const ChannelTransform& transform);
  virtual const ChannelTransform& get_transform() const;
  std::shared_ptr<ChannelsHolder> get_holder() const;

  using Kernel::process;
  void process() override;
  void set_source(const std::shared_ptr<TextureHolder>& source) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

 private:
  std::array<math::float2, 4> scales_;
  std::array<bool, 4> wanted_;
  std::shared_ptr<ChannelsHolder> holder_;
  ChannelTransform transform_;
  std::uint64_t width_ = 0, height_ = 0;
};

// Writes the holder's buffers into the channels of the destination ("one_channel_to_image"):
// channels without a buffer keep what the destination held. The passes go through a scratch
// texture of the destination's description, kept for the next run.
class ChannelsOutput : public Kernel {
 public:
  ChannelsOutput(void* command_queue, std::shared_ptr<TextureHolder> destination,
                 std::shared_ptr<ChannelsHolder> holder, const ChannelTransform& transform,
                 bool wait_until_completed = false, const std::string& library_path = "");
  ~ChannelsOutput() override;

  virtual void set_transform(const ChannelTransform& transform);
  virtual void set_holder(const std::shared_ptr<ChannelsHolder>& holder);
  virtual const ChannelTransform& get_transform() const;

  using Kernel::process;
  void process() override;
  void set_source(const std::shared_ptr<TextureHolder>& source) override;

 private:
  std::shared_ptr<ChannelsHolder> holder_;
  ChannelTransform transform_;
  std::shared_ptr<TextureHolder> scratch_;
};

}  // namespace tessaran
