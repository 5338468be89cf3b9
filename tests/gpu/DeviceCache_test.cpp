/*
 * Checks the process-wide device pool on the machine's real OpenCL devices: which devices it
 * lists, the fields it keeps for each, and how a request for GPUs falls back to CPU devices when
 * none exists. The second test lends command queues from one device until the pool opens a further
 * context for it. It then checks that released queues are lent again before any new context is
 * made, and that the pool refuses to release a queue it did not lend.
 */
#include "gpu/DeviceCache.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

TEST(DeviceCache, ListsTheDevicesAndFallsBackFromGpuToCpu) {
  auto& pool = gpu_device_cache_instance();
  EXPECT_EQ(&pool, &gpu_device_cache_instance());
  auto cpus = pool.get_device_list(kDeviceKindCpu);
  auto all = pool.get_device_list(kDeviceKindGpu | kDeviceKindCpu | kDeviceKindOther);
  ASSERT_FALSE(all.empty());
  bool any_gpu = false;
  for (const auto& device : all) {
    cl_device_type type = 0;
    clGetDeviceInfo(device->deviceId, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
    any_gpu = any_gpu || (type & CL_DEVICE_TYPE_GPU);
    EXPECT_FALSE(device->name.empty());
    EXPECT_GE(device->platformIndex, 0);
    cl_uint mhz = 0;
    clGetDeviceInfo(device->deviceId, CL_DEVICE_MAX_CLOCK_FREQUENCY, sizeof(mhz), &mhz, nullptr);
    // The pool keeps the clock as the reported MHz times 1048576, so a 1500 MHz device must read
    // exactly 1572864000.0; the product is exact in a double, which is why DOUBLE_EQ holds.
    EXPECT_DOUBLE_EQ(device->maxClockFrequency, mhz * 1048576.0);
    // Looking a listed id up again must give back the very same entry the list holds.
    EXPECT_EQ(pool.get_device(device->deviceId), device);
  }
  // Renders ask for GPUs; without one the CPU devices stand in.
  auto for_render = pool.get_device_list(kDeviceKindGpu);
  ASSERT_FALSE(for_render.empty());
  if (!any_gpu) {
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(for_render.front(), cpus.front());
  }
  EXPECT_EQ(pool.get_device_list().size(), pool.get_device_list(kDeviceKindGpu | kDeviceKindCpu).size());
  EXPECT_EQ(pool.get_default_device(), all.back());
  // The null device maps to the all-ones id, -1 as a pointer, and not to a null id; the queue
  // lookup must give no queue for it, and the device lookup none for null.
  EXPECT_EQ(device_id_of(nullptr), reinterpret_cast<cl_device_id>(static_cast<std::intptr_t>(-1)));
  EXPECT_EQ(pool.get_command_queue(device_id_of(nullptr)), nullptr);
  EXPECT_EQ(pool.get_device(nullptr), nullptr);
}

TEST(DeviceCache, SeventeenthBorrowOpensASecondContext) {
  test::gpu_queue();  // the suite's own queue is lent for the whole run
  auto& pool = gpu_device_cache_instance();
  const cl_device_id device = device_id_of(pool.get_device_list(kDeviceKindGpu).front());
  const std::size_t contexts = pool.context_count(device);

  std::vector<cl_command_queue> lent;
  std::set<cl_command_queue> distinct;
  // Borrow until every queue of every existing context is out, then once more.
  while (pool.context_count(device) == contexts) {
    cl_command_queue queue = pool.get_command_queue(device);
    ASSERT_NE(queue, nullptr);
    lent.push_back(queue);
    distinct.insert(queue);
    // The cap of 16 queues per existing context ends the loop with a failure if the pool never
    // opens a context, instead of letting it borrow forever.
    ASSERT_LE(lent.size(), 16 * contexts);
  }
  EXPECT_EQ(pool.context_count(device), contexts + 1);
  // No queue was lent twice while it was still out.
  EXPECT_EQ(distinct.size(), lent.size());
  for (cl_command_queue queue : lent) EXPECT_TRUE(pool.release_command_queue(queue));

  // Released queues are lent again before any new context is made.
  cl_command_queue again = pool.get_command_queue(device);
  EXPECT_TRUE(distinct.count(again));
  EXPECT_EQ(pool.context_count(device), contexts + 1);
  EXPECT_TRUE(pool.release_command_queue(again));
  // A second release of a queue that is already free still reports true.
  EXPECT_TRUE(pool.release_command_queue(again));  // twice: still the pool's, still free

  test::OwnQueue foreign;
  // A queue the pool did not make, and null, are both refused.
  EXPECT_FALSE(pool.release_command_queue(foreign.queue));
  EXPECT_FALSE(pool.release_command_queue(nullptr));
}

}  // namespace
}  // namespace tessaran
