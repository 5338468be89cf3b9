#pragma once
// Shared set-up of the film-engine tests: one queue of the process-wide pool for the whole
// program (the OpenCL program is built once), textures from host pixels and back, and small
// statistics over read-back frames.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/states/State.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "support/Gpu.h"

namespace tessaran::test {

inline cl_command_queue gpu_queue() { return suite_queue(); }

std::shared_ptr<TextureHolder> make_texture(const std::vector<float>& pixels, std::uint64_t width, std::uint64_t height,
                                            TextureDesc::PixelFormat format = TextureDesc::rgba32float);
// A float texture of one colour.
std::shared_ptr<TextureHolder> make_flat(std::uint64_t width, std::uint64_t height, float r, float g, float b,
                                         float a = 1.0f);
std::shared_ptr<TextureHolder> make_empty(std::uint64_t width, std::uint64_t height,
                                          TextureDesc::PixelFormat format = TextureDesc::rgba32float);
// Texels as floats, whatever the pixel format (half-float textures are widened).
std::vector<float> read_pixels(const std::shared_ptr<TextureHolder>& texture);

// One pass of a stage (anything with process(source, destination)) over a float frame.
template <class Stage>
std::vector<float> run_stage(Stage& stage, const std::vector<float>& pixels, int w, int h) {
  auto destination = make_empty(w, h);
  stage.process(make_texture(pixels, w, h), destination);
  return read_pixels(destination);
}

// A film-grain canvas buffer (grain_canvas_length of every texel of width x height) holding
// these RGBA pixels' colour, and the colour of one read back (alpha 1).
std::shared_ptr<MemoryHolder> make_grain_canvas(const std::vector<float>& pixels, std::uint64_t width,
                                                std::uint64_t height);
std::vector<float> read_grain_canvas(const std::shared_ptr<MemoryHolder>& canvas, std::uint64_t width,
                                     std::uint64_t height);

// Every section unavailable: the chains hold no stage.
State unavailable_state();

// Channel c of every pixel (RGBA interleaved).
std::vector<double> channel(const std::vector<float>& pixels, int c);
double mean(const std::vector<double>& v);
double stddev(const std::vector<double>& v);
double correlation(const std::vector<double>& a, const std::vector<double>& b);
// Correlation of each pixel with its right-hand neighbour, over a width x height plane.
double neighbour_correlation(const std::vector<double>& plane, std::uint64_t width, std::uint64_t height);

}  // namespace tessaran::test

namespace tessaran::test {
// Reproducible RGBA pixels in [lo, hi), alpha included.
std::vector<float> random_frame(std::uint64_t width, std::uint64_t height, std::uint32_t seed, float lo = 0.0f,
                                float hi = 1.0f);
}  // namespace tessaran::test
