#pragma once
// Shared set-up of the GPU tests: one queue of the process-wide pool for the whole program (so
// the OpenCL program is built once), with the program cache in this suite's user folder.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gpu/TextureHolder.h"

namespace tessaran::test {

cl_command_queue gpu_queue();

// Reproducible pixels in [lo, hi).
std::vector<float> random_pixels(std::size_t count, std::uint32_t seed, float lo = -0.5f, float hi = 2.0f);

// A float RGBA 2D texture filled from the pixels (width x height x 4 floats).
std::shared_ptr<TextureHolder> make_float_texture(const std::vector<float>& pixels, std::uint64_t width,
                                                  std::uint64_t height);

// The texture's texels as floats (float textures only).
std::vector<float> read_floats(const std::shared_ptr<TextureHolder>& texture);

}  // namespace tessaran::test
