// 8 threads borrow and return queues of one device, forcing the pool to grow while others lend,
// under ThreadSanitizer. Exit code 0 and "N passed, 0 failed" when clean; TSan aborts otherwise.
#include <atomic>
#include <barrier>
#include <cstdio>
#include <thread>
#include <vector>

#include "gpu/DeviceCache.h"

int main() {
  auto& pool = tessaran::gpu_device_cache_instance();
  auto devices = pool.get_device_list(tessaran::kDeviceKindGpu);
  if (devices.empty()) {
    std::printf("no OpenCL device\n0 passed, 1 failed\n");
    return 1;
  }
  const cl_device_id device = tessaran::device_id_of(devices.front());
  std::atomic<int> failures{0};
  std::barrier all_held(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 100; ++round) {
        // Three at a time from each of 8 threads: 24 lent at once needs a second context.
        cl_command_queue held[3];
        for (auto& q : held) {
          q = pool.get_command_queue(device);
          if (!q) failures++;
        }
        // Every thread holds its three at once in odd rounds; even rounds run free.
        if (round % 2) all_held.arrive_and_wait();
        for (auto& q : held) {
          if (q && !pool.release_command_queue(q)) failures++;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const bool ok = failures == 0 && pool.context_count(device) >= 2;
  if (!ok) std::printf("failures %d, contexts %zu\n", failures.load(), pool.context_count(device));
  std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
  return ok ? 0 : 1;
}
