#pragma once
// The workhorse blur: a separable blur of all four channels, a horizontal and a vertical pass
// with merged linear-sampling taps and half-float rows in a buffer between them; radii above 17
// texels (after the 1/sqrt(2) of the working radius) run on an image shrunk by powers of two and
// are enlarged back. A source already of the shrunk size (working_size) is blurred as it is.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "gpu/BlurWeights.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

class FastBlur : public Kernel {
 public:
  struct Options {
    std::shared_ptr<MemoryHolder> weights;
    std::shared_ptr<MemoryHolder> offsets;
    int samples = 0;
    float scale = 1.0f;
  };

  // kind 0 Gaussian, 1 B-spline; any other kind is taken as 0.
  FastBlur(void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
           float radius, int kind = 0, bool wait_until_completed = false, const std::string& library_path = "");
  ~FastBlur() override;

  void set_radius(float radius);
  // Where the passes' working buffers (the rows between the two passes) come from: a pool that
  // keeps them between frames spares a page fault per 4 KiB of a fresh buffer. Fresh buffers
  // where none is set. A lent buffer must be free for the passes from the moment it is lent.
  using BufferLender = std::function<std::shared_ptr<MemoryHolder>(void* queue, std::size_t length)>;
  void set_buffer_lender(BufferLender lender) { lender_ = std::move(lender); }
  // The same for the textures at the working size (the shrunk source and the result left there).
  using TextureLender = std::function<std::shared_ptr<TextureHolder>(void* queue, const TextureDesc& desc)>;
  void set_texture_lender(TextureLender lender) { texture_lender_ = std::move(lender); }
  float get_radius() const { return radius_[0]; }
  const Options& get_options() const { return options_; }
  const FastBlurTaps& get_taps() const { return taps_; }
  // The size the passes run at for a destination of width x height (both when the scale is 1).
  std::pair<std::uint64_t, std::uint64_t> working_size(std::uint64_t width, std::uint64_t height) const;

  using Kernel::process;
  void process() override;

  // The blur of `source` for a destination described by `destination`, left at the working
  // size where the blur shrinks (a half-float texture of working_size()): what process() would
  // enlarge into the destination is its bilinear read at the destination's size
  // (sampled_color), so a consumer that reads it that way skips writing and reading back the
  // enlarged copy. Where the blur does not shrink, or the working size is the destination's,
  // the result is a new texture of the destination's description, as process() writes it.
  std::shared_ptr<TextureHolder> process_unenlarged(const std::shared_ptr<TextureHolder>& source,
                                                    const TextureDesc& destination);

  // Whether the passes at the working size read the taps from a work item's private line: a
  // positive radius whose list fits it, at any scale. Plane passes of other stages that stand
  // for the image passes at the working size run what this allows.
  bool line_ready() const;
  // Whether process_plane can run this radius: a positive radius whose taps fit a work item's
  // private line and need no shrinking.
  bool plane_ready() const;
  // The blur of one plane of floats into another of the same shape (rows `stride` floats apart,
  // stride a multiple of 16, at least `width`): what the image passes give on one channel, the
  // rows between the passes kept in full floats. `out` may be `in` (the rows pass has read it
  // before the columns pass writes). Returns false, touching nothing, where
  // plane_ready() is false.
  bool process_plane(const std::shared_ptr<MemoryHolder>& in, const std::shared_ptr<MemoryHolder>& out, int stride,
                     int width, int height);
  // Binds a plane pass in the order the plane blurs' kernels take their arguments: the plane it
  // reads (rows `stride` apart), the plane it writes, width, height, then this blur's taps.
  void bind_plane_pass(CommandEncoder& encoder, const std::shared_ptr<MemoryHolder>& from, int stride,
                       const std::shared_ptr<MemoryHolder>& to, int width, int height) const;

 private:
  void fast_process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination);
  // The passes at the working size for `destination`; returns the texture they wrote (the
  // destination itself where the blur does not shrink).
  std::shared_ptr<TextureHolder> blur_at_working_size(const std::shared_ptr<TextureHolder>& source,
                                                      const std::shared_ptr<TextureHolder>& destination,
                                                      const TextureDesc& destination_desc);
  // From the working size back into the destination (nothing where the blur does not shrink).
  void enlarge(const std::shared_ptr<TextureHolder>& output, const std::shared_ptr<TextureHolder>& destination);

  std::shared_ptr<MemoryHolder> make_buffer(std::size_t length) const;
  std::shared_ptr<TextureHolder> make_texture(const TextureDesc& desc) const;

  std::array<float, 4> radius_{};
  BufferLender lender_;
  TextureLender texture_lender_;
  Options options_;
  FastBlurTaps taps_;
  int kind_ = 0;
};

}  // namespace tessaran
