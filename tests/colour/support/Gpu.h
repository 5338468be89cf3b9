#pragma once
// GPU set-up of the colour tests: one queue of the process-wide pool for the program (so the
// OpenCL program is built once), with the program cache in this suite's user folder.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/TextureHolder.h"

namespace tessaran::test {

cl_command_queue colour_queue();

// A float RGBA 2D texture from width x height x 4 floats.
std::shared_ptr<TextureHolder> upload(const std::vector<float>& pixels, std::uint64_t width,
                                      std::uint64_t height);
// An empty float RGBA 2D texture.
std::shared_ptr<TextureHolder> blank(std::uint64_t width, std::uint64_t height);
std::vector<float> download(const std::shared_ptr<TextureHolder>& texture);

}  // namespace tessaran::test
