#pragma once
// Moves, rotates and scales an image about its centre, keeping the pixel aspect; what falls
// outside the source becomes opaque black.
#include <memory>
#include <utility>

#include "gpu/Command.h"
#include "gpu/RgbaPlane.h"

namespace tessaran {

class TransformKernel : public Kernel {
 public:
  struct Options {
    float x = 0.0f;  // shift in fractions of the width
    float y = 0.0f;  // shift in fractions of the height
    float angle = 0.0f;  // radians
    float scale_x = 1.0f;  // 0 or less counts as a vanishing scale
    float scale_y = 1.0f;
  };

  TransformKernel(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                  std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~TransformKernel() override;

  const Options& get_options() const { return options_; }
  void set_options(const Options& options) { options_ = options; }

  using Kernel::process;
  // Reads the source from a plane copied first, so source and destination may be the same.
  void process() override;
  void bind_arguments(CommandEncoder& encoder) override;
  // Where the copy's plane comes from (none: a new buffer every run).
  void set_plane_lender(RgbaPlane::BufferLender lend) { lend_ = std::move(lend); }

 private:
  Options options_;
  RgbaPlane::BufferLender lend_;
};

}  // namespace tessaran
