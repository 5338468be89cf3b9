/*
 * Provides the colour tests with one OpenCL command queue, made on first call on the first GPU
 * device, and with float textures made on that queue. The queue setup points the program binary
 * cache at a folder under the user-local directory when one exists. Read errors in download are
 * reported as non-fatal test failures.
 */
#include "colour/support/Gpu.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Environment.h"
#include "gpu/DeviceCache.h"
#include "gpu/opencl/BinaryCache.h"

namespace tessaran::test {

cl_command_queue colour_queue() {
  // A function-local static is built once, on first call. If the lambda throws, the next call
  // tries again.
  static cl_command_queue queue = [] {
    const std::string root = user_local_directory();
    if (!root.empty()) opencl::set_program_cache_folder(root + "/tessaran/opencl_cache");
    auto& pool = gpu_device_cache_instance();
    auto devices = pool.get_device_list(kDeviceKindGpu);
    if (devices.empty()) throw std::runtime_error("no OpenCL device");
    return pool.get_command_queue(device_id_of(devices.front()));
  }();
  return queue;
}

std::shared_ptr<TextureHolder> upload(const std::vector<float>& pixels, std::uint64_t width,
                                      std::uint64_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  return TextureHolder::Make(colour_queue(), desc, pixels.data());
}

std::shared_ptr<TextureHolder> blank(std::uint64_t width, std::uint64_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  return TextureHolder::Make(colour_queue(), desc, nullptr);
}

std::vector<float> download(const std::shared_ptr<TextureHolder>& texture) {
  // get_length is in bytes, so it is divided by the size of a float to get the element count.
  std::vector<float> out(texture->get_length() / sizeof(float));
  Error error = texture->get_contents(out.data(), out.size() * sizeof(float));
  EXPECT_FALSE(error) << error.message();
  return out;
}

}  // namespace tessaran::test
