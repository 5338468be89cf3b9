#pragma once
// The general separable convolution: the source is split into one float buffer per channel,
// each channel is convolved with its own horizontal and vertical weights (made on the host by
// two callbacks, possibly at a reduced size and in another tone scale) and joined back. When
// every convolved channel is at full size and the source has the destination's size, the same
// computation runs as two strip passes over textures instead.
#include <any>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "gpu/Channels.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"

namespace tessaran {

enum EdgeMode : std::int32_t { TSRN_ADDRESS_CLAMP = 0, TSRN_ADDRESS_BORDER = 1, TSRN_ADDRESS_WRAP = 2 };

namespace impl {
struct UnaryKernelImpl;
}

class UnaryKernel : public PassKernel {
 public:
  // Fills the weights of one channel and returns that channel's scale (1 = full size).
  using WeightsCallback = std::function<float(int channel, std::vector<float>& weights, const std::any& user_data)>;

  struct Options {
    WeightsCallback row_weights;
    WeightsCallback column_weights;
    std::any user_data;  // empty: no weights, nothing is convolved
    std::int32_t edge_mode = TSRN_ADDRESS_CLAMP;
  };

  UnaryKernel(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
              const Options& options, const ChannelTransform& transform = {}, bool wait_until_completed = false,
              const std::string& library_path = "");
  ~UnaryKernel() override;

  // Where the fused form gets its intermediate texture (the description asked for): a new one
  // per call unless set. A stage that runs every frame at one size can lend one it keeps; the
  // returned pointer is dropped once both passes were enqueued.
  using IntermediateFactory = std::function<std::shared_ptr<TextureHolder>(void* queue, const TextureDesc& desc)>;
  void set_intermediate_factory(IntermediateFactory factory);
  // Where the planes form (no intermediate texture) gets the float buffer its row pass leaves
  // for the column pass (the length asked for): a new one per call unless set. A new buffer's
  // pages are mapped when the row pass first touches them, which at 2160p costs about as much as
  // the passes; a stage that runs every frame at one size can lend one it keeps. The returned
  // pointer is dropped once both passes were enqueued.
  using PlanesFactory = std::function<std::shared_ptr<MemoryHolder>(void* queue, std::size_t length)>;
  void set_planes_factory(PlanesFactory factory);

  virtual void set_options(const Options& options);
  virtual const Options& get_options() const;
  virtual void set_user_data(const std::any& user_data);
  void set_transform(const ChannelTransform& transform);

  // Weights of channel i as last computed (empty when the channel is not convolved).
  const std::vector<float>& get_row_weights(int channel) const;
  const std::vector<float>& get_column_weights(int channel) const;
  math::float2 get_scale(int channel) const;

  using Kernel::process;
  void process() override;

 private:
  void compute_weights();
  // The fused form; false (nothing done) when the convolution does not fit it.
  bool process_on_textures(const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination);
  std::shared_ptr<impl::UnaryKernelImpl> unary_;
};

struct GaussianBlurOptions {
  std::array<float, 4> radius{0.0f, 0.0f, 0.0f, 0.0f};
  float accuracy = 0.001f;  // the Gaussian tail left out
};

class GaussianBlur : public UnaryKernel {
 public:
  GaussianBlur(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
               const std::array<float, 4>& radius, const ChannelTransform& transform = {},
               std::int32_t edge_mode = TSRN_ADDRESS_CLAMP, float accuracy = 0.001f,
               bool wait_until_completed = false, const std::string& library_path = "");
  // One radius for the colour channels; alpha is left alone.
  GaussianBlur(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
               float radius, const ChannelTransform& transform = {}, std::int32_t edge_mode = TSRN_ADDRESS_CLAMP,
               float accuracy = 0.001f, bool wait_until_completed = false, const std::string& library_path = "");

  void set_radius(const std::array<float, 4>& radius);

  static float gaussian_weights(int channel, std::vector<float>& weights, const std::any& user_data);
};

}  // namespace tessaran
