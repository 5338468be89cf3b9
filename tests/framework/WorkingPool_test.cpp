// The pool of the stages' working memory: what it lends again, to whom, and when it lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/WorkingPool.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

TextureDesc frame_desc(std::uint64_t width, std::uint64_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  return desc;
}

struct WorkingPoolTest : ::testing::Test {
  WorkingPool pool;
  void TearDown() override { pool.stop(); }
};

TEST_F(WorkingPoolTest, LendsAgainOnlyWhatWasGivenBackForTheSameDescriptionOrLength) {
  const TextureDesc a = frame_desc(64, 32);
  TextureDesc labelled = a;
  labelled.label = "another user";
  TextureDesc half = a;
  half.pixel_format = TextureDesc::rgba16float;

  const TextureHolder* first = nullptr;
  {
    auto lent = pool.lend(gpu_queue(), a);
    first = lent.get();
    // Lent to one user at a time: a second user of the description gets another texture.
    auto other = pool.lend(gpu_queue(), a);
    EXPECT_NE(other.get(), first);
  }
  EXPECT_EQ(pool.idle_count(), 2u);
  {
    // Labels aside, the same description is lent again (the newest given back first); another
    // format or size is not.
    auto again = pool.lend(gpu_queue(), labelled);
    auto other_format = pool.lend(gpu_queue(), half);
    auto other_size = pool.lend(gpu_queue(), frame_desc(64, 33));
    EXPECT_EQ(pool.idle_count(), 1u);
    EXPECT_NE(other_format.get(), first);
    EXPECT_EQ(other_format->get_desc().pixel_format, TextureDesc::rgba16float);
    EXPECT_EQ(other_size->get_height(), 33u);
  }
  pool.clear();

  const MemoryHolder* buffer = nullptr;
  {
    auto lent = pool.lend_buffer(gpu_queue(), 4096);
    buffer = lent.get();
    EXPECT_EQ(lent->get_length(), 4096u);
  }
  {
    auto longer = pool.lend_buffer(gpu_queue(), 8192);
    EXPECT_NE(longer.get(), buffer);
    auto again = pool.lend_buffer(gpu_queue(), 4096);
    EXPECT_EQ(again.get(), buffer);
  }
  EXPECT_EQ(pool.idle_bytes(), 4096u + 8192u);
}

TEST_F(WorkingPoolTest, KeepsWhatFitsItsLimitReleasesWhatComesBackBeyondItAndLetsGoAfterTheIdleTime) {
  const std::size_t texture_bytes = 64u * 32u * 4u * sizeof(float);
  pool.set_idle_limit(2 * texture_bytes + 50);
  const TextureHolder* kept = nullptr;
  {
    auto a = pool.lend(gpu_queue(), frame_desc(64, 32));
    auto b = pool.lend(gpu_queue(), frame_desc(32, 64));
    auto small = pool.lend_buffer(gpu_queue(), 100);
    kept = a.get();
    a.reset();
    b.reset();
  }
  // The textures filled the limit; the buffer that came back last did not fit and was released,
  // not the older textures (which the next frame asks for first).
  EXPECT_EQ(pool.idle_count(), 2u);
  EXPECT_EQ(pool.idle_bytes(), 2 * texture_bytes);
  {
    auto again = pool.lend(gpu_queue(), frame_desc(64, 32));
    EXPECT_EQ(again.get(), kept);
  }
  // More than the limit alone is never kept.
  pool.set_idle_limit(3 * texture_bytes);
  { auto huge = pool.lend_buffer(gpu_queue(), 4 * texture_bytes); }
  EXPECT_EQ(pool.idle_bytes(), 2 * texture_bytes);
  // A lower limit lets go of the oldest at once.
  pool.set_idle_limit(texture_bytes + 10);
  EXPECT_EQ(pool.idle_count(), 1u);
  EXPECT_EQ(pool.idle_bytes(), texture_bytes);

  // What is idle goes after the idle time, without any further use of the pool.
  pool.set_idle_time(std::chrono::milliseconds(50));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pool.idle_count() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.idle_count(), 0u);
}

}  // namespace
}  // namespace tessaran
