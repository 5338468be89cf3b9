#pragma once
// GPU set-up shared by every test suite: queues of the process-wide pool with the program cache
// in this suite's own user folder (so each suite builds the OpenCL program once and never
// shares it with another suite), and float textures from host pixels and back.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/TextureHolder.h"

namespace tessaran::test {

// A queue borrowed from the pool on its first device; the program cache is pointed at the
// suite's user folder before the first borrow. Throws when there is no OpenCL device.
cl_command_queue borrow_queue();

// One queue for the whole program, borrowed on first use.
cl_command_queue suite_queue();

// Reproducible values in [lo, hi).
std::vector<float> random_floats(std::size_t count, std::uint32_t seed, float lo, float hi);

// A float RGBA 2D texture on the suite queue from width x height x 4 floats (null: left empty).
std::shared_ptr<TextureHolder> make_float_texture(const float* pixels, std::uint64_t width, std::uint64_t height);

// The texture's texels as floats (float textures only); a failed read is a test failure.
std::vector<float> read_floats(const std::shared_ptr<TextureHolder>& texture);

}  // namespace tessaran::test
