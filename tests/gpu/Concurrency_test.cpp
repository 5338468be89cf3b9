#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gpu/DeviceCache.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

// Eight renders at once, each on its own pool queue: they share one program and one kernel
// handle per name, so one thread's arguments must never reach another thread's dispatch.
TEST(Concurrency, ParallelRendersKeepTheirOwnArguments) {
  test::gpu_queue();
  auto& pool = gpu_device_cache_instance();
  const cl_device_id device = device_id_of(pool.get_device_list(kDeviceKindGpu).front());
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      cl_command_queue queue = pool.get_command_queue(device);
      if (!queue) {
        failed++;
        return;
      }
      try {
        const std::uint64_t w = 24 + t, h = 16;
        for (int round = 0; round < 12; ++round) {
          std::vector<float> pixels(w * h * 4, static_cast<float>(t * 100 + round));
          Rgba2Texture upload(queue, pixels.data(), w, h, false, false);
          auto destination = TextureHolder::Make(queue, upload.get_texture()->get_desc(), nullptr);
          // Many short dispatches back and forth keep the threads binding the shared kernel.
          Kernel pass(queue, "kernel_crop", upload.get_texture(), destination, [](CommandEncoder& e) {
            e.bind_value(std::int32_t{0}, 2);
            e.bind_value(std::int32_t{0}, 3);
          });
          for (int copy = 0; copy < 20; ++copy) {
            if (copy % 2) pass.process(destination, upload.get_texture());
            else pass.process(upload.get_texture(), destination);
          }
          pass.process(upload.get_texture(), destination);
          std::vector<float> out(pixels.size());
          RgbaFromTexture download(queue, out.data(), destination, false, false);
          if (download.get_error() || out != pixels) wrong++;
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        failed++;
      }
      pool.release_command_queue(queue);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace tessaran
