#pragma once
// Edge detection and window filters for masks: an edge-strength map from luminance
// derivatives, and separable maximum, minimum and chroma-average windows.
#include <memory>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

class EdgesDetector : public Kernel {
 public:
  struct Options {
    float detail = 1.0f;         // blur before detection: radius (1 - detail) * 15 + 1
    float smoothing = 0.0f;      // blur radius after detection
    float radius = 1.0f;         // texel distance of the 3 x 3 neighbourhood
    float edge_strength = 1.0f;  // gain of the squared derivatives
  };

  EdgesDetector(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                const std::string& library_path = "");
  ~EdgesDetector() override;

  const Options& get_options() const { return options_; }
  void set_options(const Options& options) { options_ = options; }

  using Kernel::process;
  void process() override;
  void bind_arguments(CommandEncoder& encoder) override;

  // The horizontal and vertical edge strengths (the red and green process() writes) after the
  // smoothing, as two planes of floats of the source's size, rows `stride` floats apart (the
  // width rounded up to 16), for consumers that read nothing else: no texture is written or
  // read between the source and the planes, and the smoothing blurs two channels, not four.
  struct StrengthPlanes {
    std::shared_ptr<MemoryHolder> horizontal;
    std::shared_ptr<MemoryHolder> vertical;
    int stride = 0;
  };
  static int plane_stride(std::uint64_t width) { return static_cast<int>((width + 15) / 16 * 16); }
  // `luma`, when given, is the source's luminance as a plane of that stride (a pass that reads
  // the frame anyway can leave it), which the detail blur then writes over; else it is read from
  // the source. Returns false, touching
  // nothing, where the blurs do not run on planes (process() still makes the texture).
  bool strength_planes(StrengthPlanes& planes, const std::shared_ptr<MemoryHolder>& luma = nullptr);
  using Kernel::plan_dispatch;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;

 private:
  Options options_;
};

// A window of size texels either side, run as a horizontal and a vertical pass, iterations
// times. Source and destination may be the same texture: the passes go through an
// intermediate, so no pass reads the image it writes. Dilate and erode run passes between
// textures of one size in 16-texel strips.
class MorphKernel : public Kernel {
 public:
  MorphKernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
              std::shared_ptr<TextureHolder> destination, int size, int iterations,
              bool wait_until_completed = false, const std::string& library_path = "");
  ~MorphKernel() override;

  int get_size() const { return size_; }
  int get_iterations() const { return iterations_; }
  void set_size(int size) { size_ = size; }
  void set_iterations(int iterations) { iterations_ = iterations; }

  using Kernel::process;
  void process() override;

 private:
  int size_;
  int iterations_;
  std::shared_ptr<Function> strips_;  // the strip form of the window, when it has one
};

class DilateKernel : public MorphKernel {
 public:
  DilateKernel(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
               int size, int iterations, bool wait_until_completed = false, const std::string& library_path = "");
};

class ErodeKernel : public MorphKernel {
 public:
  ErodeKernel(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
              int size, int iterations, bool wait_until_completed = false, const std::string& library_path = "");
};

// Averages a* and b* of CIE L*a*b* along each axis; lightness stays. Passes between textures of
// one size run a tiled form that converts each texel once per tile instead of once per window
// it falls in; the same results to the rounding of the half-float intermediate.
class SaturationAverage : public MorphKernel {
 public:
  SaturationAverage(void* command_queue, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, int size, int iterations,
                    bool wait_until_completed = false, const std::string& library_path = "");
  ~SaturationAverage() override;

  // Largest size the tiled form holds; larger windows run texel by texel.
  static constexpr int kMaxTiledSize = 15;

  using Kernel::process;
  void process() override;

 private:
  std::shared_ptr<Function> tiles_;
};

}  // namespace tessaran
