#include <gtest/gtest.h>

#include <cstring>

#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

TEST(Transfer, UploadPassAndReadBackIsBitExact) {
  const std::uint64_t w = 67, h = 45;  // not a multiple of any work-group shape
  auto pixels = test::random_pixels(w * h * 4, 7);
  Rgba2Texture upload(gpu_queue(), pixels.data(), w, h, false, false);
  auto source = upload.get_texture();
  ASSERT_TRUE(source);
  TextureDesc desc = source->get_desc();
  auto destination = TextureHolder::Make(gpu_queue(), desc, nullptr);
  PassKernel pass(gpu_queue(), source, destination, true);
  pass.process();
  std::vector<float> out(w * h * 4, -7.0f);
  RgbaFromTexture download(gpu_queue(), out.data(), destination, false, false);
  ASSERT_FALSE(download.get_error()) << download.get_error().message();
  EXPECT_EQ(0, std::memcmp(out.data(), pixels.data(), out.size() * sizeof(float)));
}

}  // namespace
}  // namespace tessaran
