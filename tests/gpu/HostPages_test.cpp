// The pages of large objects on the CPU device: kept idle when the device lets an object go and
// handed to the next object of the same length, within a cap, and given back on request.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/TextureHolder.h"
#include "gpu/opencl/HostPages.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using opencl::HostPages;
using test::gpu_queue;

cl_device_id queue_device() {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  return device;
}

TEST(HostPages, ReleasedPagesServeTheNextObjectOfTheirLength) {
  HostPages::release_idle();
  const std::size_t length = 4 * HostPages::kMinLength;
  void* first = nullptr;
  {
    HostPages pages(queue_device(), length);
    ASSERT_FALSE(pages.empty());
    first = pages.data();
    static_cast<char*>(first)[length - 1] = 1;  // touched: the pages are the process's now
  }
  EXPECT_EQ(HostPages::idle_bytes(), length);
  {
    HostPages other(queue_device(), length + 4096);
    EXPECT_NE(other.data(), first) << "only an object of the same length takes idle pages";
    EXPECT_EQ(HostPages::idle_bytes(), length);
  }
  HostPages again(queue_device(), length);
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(HostPages::idle_bytes(), length + 4096);
  HostPages small(queue_device(), HostPages::kMinLength - 16);
  EXPECT_TRUE(small.empty()) << "small objects stay with the device's allocator";
  HostPages::release_idle();
  EXPECT_EQ(HostPages::idle_bytes(), 0u);
}

// An image the device releases gives its pages to the next image of its size; idle pages never
// exceed the cap, the oldest going back first.
TEST(HostPages, ReleasedImagesLeaveTheirPagesIdleWithinTheCap) {
  HostPages::release_idle();
  TextureDesc desc;
  desc.width = 1024;
  desc.height = 512;  // 8 MiB of float RGBA
  desc.pixel_format = TextureDesc::rgba32float;
  auto image = TextureHolder::Make(gpu_queue(), desc);
  ASSERT_TRUE(image);
  const std::size_t length = image->get_length();
  image.reset();
  clFinish(gpu_queue());
  EXPECT_EQ(HostPages::idle_bytes(), length);
  image = TextureHolder::Make(gpu_queue(), desc);
  EXPECT_EQ(HostPages::idle_bytes(), 0u);
  image.reset();

  std::vector<std::shared_ptr<TextureHolder>> frames;
  desc.height = 2048;  // 32 MiB each
  for (std::size_t made = 0; made <= HostPages::kMaxIdleBytes; made += desc.width * desc.height * 16)
    frames.push_back(TextureHolder::Make(gpu_queue(), desc));
  frames.clear();
  clFinish(gpu_queue());
  EXPECT_LE(HostPages::idle_bytes(), HostPages::kMaxIdleBytes);
  EXPECT_GT(HostPages::idle_bytes(), HostPages::kMaxIdleBytes / 2);
  HostPages::release_idle();
  EXPECT_EQ(HostPages::idle_bytes(), 0u);
}

}  // namespace
}  // namespace tessaran
