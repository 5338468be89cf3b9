#pragma once
// Film grain: the frame is softened to the film's resolution, a grain texture is synthesised
// at the nominal canvas size, and the grain is laid over the frame by tonal range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

struct GrainGeneratorOptions {
  std::uint32_t is_clustered = 1;
  float cluster_size = 0.0f;
  float scale = 1.0f;
  std::uint32_t colored = 1;
  float color = 0.5f;
  float rotation = 0.0f;
};

// normalized_offset and resolution_response of the panel triples of the grain record:
// (value - min) / (max - min) + min, and 0.68 n + 0.12 n^2 + 0.2 of that.
float grain_offset(const RangedTriple& v);
float grain_response(const RangedTriple& v);

// Options as the stage derives them from the grain record.
GrainGeneratorOptions make_grain_generator_options(const states::Grain& grain);

// max(canvas width / width, canvas height / height); a first ratio that is not a number yields
// the second.
float grain_canvas_factor(const states::Grain& grain, std::uint64_t width, std::uint64_t height);

// The grain record with the canvas a stage took when it was made (later records may carry
// another canvas).
states::Grain grain_on_canvas(const states::Grain& grain, float canvas_width, float canvas_height);

// Radius of the softening blur of the film-grain stage for a canvas factor k.
float film_grain_blur_radius(const states::Grain& grain, float k);

// The grain canvas of a destination: canvas resolution (destination size times k, truncated),
// capped at the device's 2D image limits; its texels are half-float RGB.
TextureDesc film_grain_texture_desc(const TextureDesc& destination, float k, const Command::TextureSize& limits);

// The canvas is held packed: eight half floats of one channel per texel of an unsigned 32-bit
// RGBA image, each image row holding the canvas row's red, then green, then blue texels, each
// channel ceil(width / 8) image texels wide (the last one padded). A half-float RGBA image would
// cost an image call per texel and channel conversions on a CPU device, for an alpha never used.
inline constexpr std::uint64_t kGrainCanvasGroup = 8;

// The image holding a canvas of this description, on the device only.
TextureDesc grain_canvas_image_desc(const TextureDesc& canvas);

// Where texel (x, y)'s channel (0-2) lies in the canvas image's contents read as 16-bit words.
std::size_t grain_canvas_half_index(std::uint64_t canvas_width, std::uint64_t x, std::uint64_t y, int channel);


// Fills the grain canvas of canvas_width texels (destination, an image of
// grain_canvas_image_desc) from the frame (source), 16 texels of a row per work-item.
class FilmGrainGenerator : public Kernel {
 public:
  static constexpr std::uint64_t kStrip = 16;

  FilmGrainGenerator(void* command_queue, const GrainGeneratorOptions& options, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<TextureHolder> destination, std::uint64_t canvas_width,
                     bool wait_until_completed = false, const std::string& library_path = "");

  void process() override;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override;

  // The grain pattern: the stage passes grain_timer of its State (framework/GrainTimer.h).
  void set_timer(float timer) { timer_ = timer; }

 private:
  GrainGeneratorOptions options_;
  std::uint64_t canvas_width_;
  float timer_ = 0.0f;
};

namespace impl {
// Lays the grain canvas of canvas_width texels (an image of grain_canvas_image_desc) over the
// frame held in the destination.
class FilmGrainKernelImpl : public tessaran::Kernel {
 public:
  FilmGrainKernelImpl(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> grain,
                      std::uint64_t canvas_width, std::shared_ptr<TextureHolder> overscan_mask,
                      bool wait_until_completed = false, const std::string& library_path = "");
  void bind_arguments(CommandEncoder& encoder) override;
  // Runs over 16-pixel strips of the destination's rows.
  void process() override;
  using tessaran::Kernel::process;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override;

 private:
  State state_;
  std::shared_ptr<TextureHolder> grain_;
  std::uint64_t canvas_width_;
  std::shared_ptr<TextureHolder> mask_;
};
}  // namespace impl

class FilmGrainKernel : public Kernel, public OverscanMask {
 public:
  FilmGrainKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");

  void update(const State& state);
  void process() override;
  using Kernel::process;
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

  const GrainGeneratorOptions& options() const { return options_; }

 private:
  State state_;
  float canvas_width_ = 0.0f;
  float canvas_height_ = 0.0f;
  GrainGeneratorOptions options_;
  std::shared_ptr<TextureHolder> overscan_mask_;
};

}  // namespace tessaran
