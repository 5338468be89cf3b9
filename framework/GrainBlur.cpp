#include "framework/GrainBlur.h"

#include "gpu/Channels.h"
#include "gpu/FastBlur.h"
#include "gpu/OpticalResolution.h"
#include "gpu/PassKernel.h"

namespace tessaran {

void soften_for_grain(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                      bool wait_until_completed, const std::string& library_path) {
  if (!(radius > 0.0f)) {
    if (source != destination)
      PassKernel(command_queue, source, destination, wait_until_completed, library_path).process();
    return;
  }
  if (resolution_type != 0) {
    FastBlur(command_queue, source, destination, radius, 0, wait_until_completed, library_path).process();
    return;
  }
  OpticalResolution(command_queue, source, destination, std::array<float, 4>{radius, radius, radius, 0.0f},
                    ChannelTransform{}, 0,
                    wait_until_completed, library_path)
      .process();
}

}  // namespace tessaran
