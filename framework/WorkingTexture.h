#pragma once
// Working textures of the stages that analyse a frame at a reduced size (defringe, halation,
// bloom): the size they work at, and the reuse of a texture of that size from frame to frame.
#include <memory>

#include "gpu/TextureHolder.h"

namespace tessaran {

// The source's description scaled by min(1, basic_size / height), at least one texel each
// way, 2D and device only, in the source's pixel format. A basic size that is not a positive
// finite number (a damaged preset) works at full size.
TextureDesc working_desc(const TextureDesc& source, float basic_size);

// Keeps `texture` when it already has the description's size, else makes a new one.
void reuse_or_make(void* command_queue, std::shared_ptr<TextureHolder>& texture, const TextureDesc& desc);

}  // namespace tessaran
