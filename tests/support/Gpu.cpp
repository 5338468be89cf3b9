/*
 * Hands tests one OpenCL queue from the shared device pool, with the program cache set up before
 * the first borrow, and moves float textures between host and GPU on it.
 */
#include "support/Gpu.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "common/Environment.h"
#include "gpu/DeviceCache.h"
#include "gpu/opencl/BinaryCache.h"

namespace tessaran::test {

cl_command_queue borrow_queue() {
  // Runs once per process, before the pool is first queried; with no user folder the cache
  // location is left as is.
  static const bool cache_set = [] {
    const std::string root = user_local_directory();
    if (!root.empty()) opencl::set_program_cache_folder(root + "/tessaran/opencl_cache");
    return true;
  }();
  (void)cache_set;
  auto& pool = gpu_device_cache_instance();
  auto devices = pool.get_device_list(kDeviceKindGpu);
  if (devices.empty()) throw std::runtime_error("no OpenCL device");
  return pool.get_command_queue(device_id_of(devices.front()));
}

cl_command_queue suite_queue() {
  // If borrowing throws, the static stays unset and the next call borrows again.
  static cl_command_queue queue = borrow_queue();
  return queue;
}

std::vector<float> random_floats(std::size_t count, std::uint32_t seed, float lo, float hi) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> values(count);
  for (float& v : values) v = dist(engine);
  return values;
}

std::shared_ptr<TextureHolder> make_float_texture(const float* pixels, std::uint64_t width, std::uint64_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  return TextureHolder::Make(suite_queue(), desc, pixels);
}

std::vector<float> read_floats(const std::shared_ptr<TextureHolder>& texture) {
  std::vector<float> out(texture->get_length() / sizeof(float));
  Error error = texture->get_contents(out.data(), out.size() * sizeof(float));
  // A failed read is recorded but the vector is still returned, so the test carries on.
  EXPECT_FALSE(error) << error.message();
  return out;
}

}  // namespace tessaran::test
