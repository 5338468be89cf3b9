#include "gpu/opencl/HostPages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

bool is_mapped(const char* address) {
  unsigned char resident = 0;
  return mincore(const_cast<char*>(address), 1, &resident) == 0;
}

// A large object on the CPU device lives on pages of its own: the alignment slack past its last
// page goes back as soon as the pages are taken (for lengths that are no multiple of the page
// too), and the object's pages go back when the device releases the object made on them.
TEST(HostPages, HoldOnlyTheObjectsPagesAndGoBackWithIt) {
  cl_command_queue queue = test::gpu_queue();
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  ASSERT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr), CL_SUCCESS);
  ASSERT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr), CL_SUCCESS);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t MiB = std::size_t{1} << 20;
  for (const std::size_t length : {MiB + 100, 2 * MiB, 3 * MiB + 100, 25 * MiB - 12 * 1024 + 1}) {
    SCOPED_TRACE(length);
    opencl::HostPages pages(device, length);
    if (pages.empty()) GTEST_SKIP() << "the device keeps its objects in its own memory";
    const char* base = static_cast<const char*>(pages.data());
    const std::size_t end = (length + page - 1) / page * page;
    EXPECT_TRUE(is_mapped(base) && is_mapped(base + end - page));
    // Objects of a huge page and more are placed on a huge-page boundary inside a larger
    // mapping; what is left of it past the object must not stay.
    if (length >= 2 * MiB) EXPECT_FALSE(is_mapped(base + end)) << "pages past the object stay mapped";

    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, length, pages.data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    pages.hand_to(buffer);
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_FALSE(is_mapped(base)) << "the object's pages outlive it";
  }
}

}  // namespace
}  // namespace tessaran
