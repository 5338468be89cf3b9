#pragma once
// The softening both grain stages apply before their grain: the frame blurred to the film's
// resolving power.
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/TextureHolder.h"

namespace tessaran {

// Optical resolution (a B-spline blur per colour channel) for negative film, a fast blur for
// positive film. A radius of 0 or less copies the source, so the destination always holds
// the frame afterwards.
void soften_for_grain(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                      bool wait_until_completed, const std::string& library_path);

}  // namespace tessaran
