#pragma once
// Shared set-up of the GPU tests: one queue of the process-wide pool for the whole program (so
// the OpenCL program is built once), with the program cache in this suite's user folder.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gpu/TextureHolder.h"
#include "support/Gpu.h"

namespace tessaran::test {

inline cl_command_queue gpu_queue() { return suite_queue(); }

// Reproducible pixels in [lo, hi).
inline std::vector<float> random_pixels(std::size_t count, std::uint32_t seed, float lo = -0.5f, float hi = 2.0f) {
  return random_floats(count, seed, lo, hi);
}

// A float RGBA 2D texture filled from the pixels (width x height x 4 floats).
inline std::shared_ptr<TextureHolder> make_float_texture(const std::vector<float>& pixels, std::uint64_t width,
                                                         std::uint64_t height) {
  return make_float_texture(pixels.data(), width, height);
}

}  // namespace tessaran::test

namespace tessaran::test {

// Library path of the probe program: the embedded library text followed by
// tests/gpu/data/probe_kernels.cl, found by its data symbols in this executable.
const std::string& probe_library_path();

// A context and queue of their own on the pool's device (so the process-wide program cache
// misses and the program is made again). Released with the object.
struct OwnQueue {
  OwnQueue();
  ~OwnQueue();
  OwnQueue(const OwnQueue&) = delete;
  OwnQueue& operator=(const OwnQueue&) = delete;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
};

// What the plug-in log gained since the mark.
class LogWatch {
 public:
  LogWatch();
  std::string added() const;

 private:
  std::size_t start_ = 0;
};

// IEEE half rounding (to nearest, ties to even) of a float, returned as float.
float round_to_half(float value);

// Runs a probe kernel of the form (global const float* in, global float* out, int n) over
// n / 16 work items (sixteen lanes each; n a multiple of 16) and returns its `outputs` results
// of n floats each, stored one after the other in `out`.
std::vector<std::vector<float>> run_strip_probe(const char* kernel, const std::vector<float>& in,
                                                std::size_t outputs);

// Distance of a float result from the exact value in units of the float spacing at the exact
// value (its last place), so results near zero are held to their own scale.
double ulp_error(float value, double exact);

}  // namespace tessaran::test
