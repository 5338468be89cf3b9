#pragma once
// Film grain: the frame is softened to the film's resolution, grain is synthesised on the
// nominal canvas (the texels the frame's boxes read), and laid over the frame by tonal range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/GrainBlur.h"
#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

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

// The noise arguments every grain kernel takes in this order (is_clustered, cluster_size, scale,
// colored, color, rotation, timer), from argument `first` on.
void bind_grain_noise(CommandEncoder& encoder, const GrainGeneratorOptions& options, float timer, std::uint32_t first);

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

// How a frame's grain is made of the grain canvas. The noise and the resampler's boxes are
// placed on the whole canvas (width x height); the boxes reach only the region from its origin of
// region_width x region_height texels (less than the canvas when the grain is scaled up). Either
// the generator fills every texel of that region into a canvas buffer and the resampler averages
// its boxes from it, or, with boxes set, the resampler generates the nine texels of each box
// itself and no canvas is stored: the same grain, chosen by what it costs.
struct GrainCanvasSampling {
  std::uint64_t width = 1, height = 1;
  std::uint64_t region_width = 1, region_height = 1;
  bool boxes = false;

  bool operator==(const GrainCanvasSampling&) const = default;
};

// Every texel of a canvas of this size, from a canvas buffer.
GrainCanvasSampling whole_grain_canvas(std::uint64_t width, std::uint64_t height);

// The sampling of a canvas (film_grain_texture_desc) for a destination of width x height at
// the resampler's grain scale (scale.mapped()). The boxes are generated where their texels
// (nine a pixel) cost less than the region's canvas with its store and reads: where neighbouring
// boxes hardly share a texel (a 1080p frame on the default canvas) and not where they share most
// (2160p, or the grain scaled up).
GrainCanvasSampling grain_canvas_sampling(const TextureDesc& canvas, std::uint64_t width, std::uint64_t height,
                                          float scale);

// The canvas buffer holding the region of a sampling: floats, each of the region's rows as its
// red, then green, then blue texels, each channel row grain_canvas_pitch floats long. The pitch
// is a multiple of the strip (16), so a strip of the generator is one vector store per channel
// and never reaches into the next row.
std::uint64_t grain_canvas_pitch(std::uint64_t region_width);
std::size_t grain_canvas_length(const GrainCanvasSampling& sampling);

// Where texel (x, y)'s channel (0-2) lies in a canvas buffer of a region region_width texels
// wide, counted in floats.
std::size_t grain_canvas_index(std::uint64_t region_width, std::uint64_t x, std::uint64_t y, int channel);

// Fills the region of a sampling of the grain canvas (a buffer of grain_canvas_length(sampling)
// bytes) over the frame's (source's) luminance, 16 texels of a row per work-item.
class FilmGrainGenerator : public Kernel {
 public:
  static constexpr std::uint64_t kStrip = 16;

  FilmGrainGenerator(void* command_queue, const GrainGeneratorOptions& options, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<MemoryHolder> canvas, const GrainCanvasSampling& sampling,
                     bool wait_until_completed = false, const std::string& library_path = "");

  void process() override;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override;

  // The grain pattern: the stage passes grain_timer of its State (framework/GrainTimer.h).
  void set_timer(float timer) { timer_ = timer; }

 private:
  GrainGeneratorOptions options_;
  std::shared_ptr<MemoryHolder> canvas_;
  GrainCanvasSampling sampling_;
  float timer_ = 0.0f;
};

// The grain the resampler generates box by box (a sampling with boxes set): the generator's
// options and timer, and the frame whose luminance weighs the noise layers (the stage's source).
struct GrainBoxNoise {
  GrainGeneratorOptions options;
  float timer = 0.0f;
  std::shared_ptr<TextureHolder> frame;
};

namespace impl {
// Lays the grain over the frame held in the destination: the boxes' means of a canvas buffer
// (the region of a sampling, grain_canvas_length long) or of texels generated box by box.
class FilmGrainKernelImpl : public tessaran::Kernel {
 public:
  FilmGrainKernelImpl(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, std::shared_ptr<MemoryHolder> grain,
                      const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                      bool wait_until_completed = false, const std::string& library_path = "");
  // The same over a frame softened on the way: the softening's row pass left its rows in planes,
  // and the resampler convolves the columns as it reads them.
  FilmGrainKernelImpl(void* command_queue, const State& state, GrainRows frame,
                      std::shared_ptr<TextureHolder> destination, std::shared_ptr<MemoryHolder> grain,
                      const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                      bool wait_until_completed = false, const std::string& library_path = "");
  // Both with the grain generated box by box.
  FilmGrainKernelImpl(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, GrainBoxNoise noise,
                      const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                      bool wait_until_completed = false, const std::string& library_path = "");
  FilmGrainKernelImpl(void* command_queue, const State& state, GrainRows frame,
                      std::shared_ptr<TextureHolder> destination, GrainBoxNoise noise,
                      const GrainCanvasSampling& sampling, std::shared_ptr<TextureHolder> overscan_mask,
                      bool wait_until_completed = false, const std::string& library_path = "");
  void bind_arguments(CommandEncoder& encoder) override;
  // Runs over 16-pixel strips of the destination's rows.
  void process() override;
  using tessaran::Kernel::process;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
  ComputeSize plan_dispatch(const CommandEncoder::Size& size) const override;

 private:
  State state_;
  std::shared_ptr<MemoryHolder> grain_;
  std::optional<GrainBoxNoise> noise_;
  std::shared_ptr<MemoryHolder> luma_;  // the noise frame's luminance, while a pass is bound
  GrainCanvasSampling sampling_;
  std::shared_ptr<TextureHolder> mask_;
  std::optional<GrainRows> rows_;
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
