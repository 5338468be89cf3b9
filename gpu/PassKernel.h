#pragma once
// The copy kernel "kernel_tessaran_pass": an exact copy when source and destination have the
// same size, a bilinear resample otherwise.
#include "gpu/Command.h"

namespace tessaran {

class PassKernel : public Kernel {
 public:
  PassKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
             std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
             const std::string& library_path = "");
  ~PassKernel() override;

  // Textures of one description are copied image to image (a plain memory copy on most
  // devices, several times faster than the kernel); any other pair runs the kernel.
  void process() override;
  using Kernel::process;
};

}  // namespace tessaran
