#pragma once
// GPU set-up of the colour tests: the suite's queue and float textures from the shared test
// support, under the names the colour tests use.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/TextureHolder.h"
#include "support/Gpu.h"

namespace tessaran::test {

inline cl_command_queue colour_queue() { return suite_queue(); }

// A float RGBA 2D texture from width x height x 4 floats.
inline std::shared_ptr<TextureHolder> upload(const std::vector<float>& pixels, std::uint64_t width,
                                             std::uint64_t height) {
  return make_float_texture(pixels.data(), width, height);
}
// An empty float RGBA 2D texture.
inline std::shared_ptr<TextureHolder> blank(std::uint64_t width, std::uint64_t height) {
  return make_float_texture(nullptr, width, height);
}
inline std::vector<float> download(const std::shared_ptr<TextureHolder>& texture) { return read_floats(texture); }

}  // namespace tessaran::test
