// The patch texture cache on PoCL (one texture per image, context and device; one 8-bit channel
// for grey patches) and the frozen-patch parameter cache.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "common/Fnv1a.h"
#include "common/Log.h"
#include "framework/assets/PatchCache.h"
#include "framework/assets/PatchRepository.h"
#include "support/Gpu.h"
#include "support/Log.h"

namespace tessaran {
namespace {

using states::PatchImage;
using states::PatchState;

// Encodes the matrix as PNG into a fresh record and keys it by the FNV-1a hash of the encoded
// bytes. Channels is set to 4 whatever the matrix holds. Encoding the same matrix twice gives
// equal bytes and so an equal key, which the shared-texture test relies on.
std::shared_ptr<const PatchImage> image_of(const cv::Mat& bgr) {
  auto image = std::make_shared<PatchImage>();
  cv::imencode(".png", bgr, image->data);
  image->width = static_cast<std::uint64_t>(bgr.cols);
  image->height = static_cast<std::uint64_t>(bgr.rows);
  image->channels = 4;
  image->content_key = fnv1a_64(image->data.data(), image->data.size());
  return image;
}

// Each texel is (37x + 11y) mod 256; for example, x = 1 and y = 2 give 59. The single plane is
// merged three times, so every BGR texel has equal channels, which is what makes the cache store
// it as one byte.
cv::Mat grey_ramp(int width, int height) {
  cv::Mat grey(height, width, CV_8U);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
  cv::Mat bgr;
  cv::merge(std::vector<cv::Mat>{grey, grey, grey}, bgr);
  return bgr;
}

using test::plugin_log_text;

// A queue of its own OpenCL context on the suite's device.
struct OtherContext {
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  // Takes the device from the suite queue so that the new context sits on the same device but is a
  // different context.
  OtherContext() {
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(test::suite_queue(), CL_QUEUE_DEVICE, sizeof device, &device, nullptr);
    cl_int status = CL_SUCCESS;
    context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    queue = clCreateCommandQueueWithProperties(context, device, nullptr, &status);
  }
  // The queue is released before the context it was created in.
  ~OtherContext() {
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
  }
};

TEST(PatchCache, GreyPatchesBecomeOneByteTexelsSharedByEveryQueueOfADevice) {
  impl::patch_cache cache;
  const cv::Mat bgr = grey_ramp(23, 9);
  const auto image = image_of(bgr);
  // The last argument is a draw index; the requests below show it does not select a different
  // texture.
  const auto texture = cache.get(test::suite_queue(), image, 4);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->get_width(), 23u);
  EXPECT_EQ(texture->get_height(), 9u);
  EXPECT_EQ(texture->get_channels(), 1u);
  // Length is width x height x channels: 23 x 9 x 1 = 207 bytes.
  EXPECT_EQ(texture->get_length(), 23u * 9u);
  std::vector<std::uint8_t> texels;
  // get_contents returns false when it succeeds, hence ASSERT_FALSE.
  ASSERT_FALSE(texture->get_contents(texels));
  cv::Mat plane;
  // Channel 0 of this grey BGR image is the grey plane itself, so the texels must match it byte
  // for byte.
  cv::extractChannel(bgr, plane, 0);
  EXPECT_EQ(texels, std::vector<std::uint8_t>(plane.datastart, plane.dataend));

  // Another queue of the pool's context, and another draw index: the same texture.
  const cl_command_queue second = test::borrow_queue();
  EXPECT_EQ(cache.get(second, image, 4), texture);
  EXPECT_EQ(cache.get(test::suite_queue(), image, 170), texture);
  // The same bytes in another record (a topped-up class repeats images): the same texture.
  EXPECT_EQ(cache.get(test::suite_queue(), image_of(bgr), 0), texture);
  // Four requests so far, one entry, because neither the queue nor the draw index nor the record
  // object is part of the key.
  EXPECT_EQ(cache.size(), 1u);

  // Another context: a texture of its own, which lives on after that context's queue is gone.
  std::shared_ptr<TextureHolder> elsewhere;
  {
    OtherContext other;
    elsewhere = cache.get(other.queue, image, 4);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_NE(elsewhere, texture);
  }
  // The entry made for the other context stays counted after that context and its queue were
  // released.
  EXPECT_EQ(cache.size(), 2u);
  std::vector<std::uint8_t> again;
  // The shared handle keeps the texture readable after its context is gone.
  EXPECT_FALSE(elsewhere->get_contents(again));
  EXPECT_EQ(again, texels);

  // After clear, the next request decodes again; textures in use stay valid.
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  const auto fresh = cache.get(test::suite_queue(), image, 4);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, texture);
  // The handle taken before clear still reads back; clear only drops the cache's entries.
  EXPECT_FALSE(texture->get_contents(again));
}

TEST(PatchCache, ColouredOrTransparentPatchesKeepFourChannels) {
  impl::patch_cache cache;
  cv::Mat coloured(4, 5, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat translucent(4, 5, CV_8UC4, cv::Scalar(40, 40, 40, 128));
  const struct {
    cv::Mat image;
    std::vector<std::uint8_t> rgba;
  } cases[] = {{coloured, {30, 20, 10, 255}}, {translucent, {40, 40, 40, 128}}};
  for (const auto& c : cases) {
    const auto texture = cache.get(test::suite_queue(), image_of(c.image), 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->get_channels(), 4u);
    std::vector<std::uint8_t> texels;
    ASSERT_FALSE(texture->get_contents(texels));
    // 4 rows x 5 columns x 4 channels = 80 bytes.
    ASSERT_EQ(texels.size(), 4u * 5u * 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(texels.begin(), texels.begin() + 4), c.rgba);
  }
}

TEST(PatchCache, MissingOrBrokenImagesGiveNoTexture) {
  impl::patch_cache cache;
  // Only log output written after this point is checked.
  const std::size_t before = plugin_log_text().size();
  EXPECT_EQ(cache.get(test::suite_queue(), nullptr, 0), nullptr);
  // A default record has no data, which gives no texture and writes no log line.
  EXPECT_EQ(cache.get(test::suite_queue(), std::make_shared<PatchImage>(), 0), nullptr);
  EXPECT_EQ(plugin_log_text().size(), before) << "an empty image is not an error";

  auto broken = std::make_shared<PatchImage>();
  broken->data = {0x89, 'P', 'N', 'G', 1, 2, 3};
  broken->content_key = 99;
  EXPECT_EQ(cache.get(test::suite_queue(), broken, 7), nullptr);
  // A second request for the same broken record again gives nothing, and no entry is stored for
  // it.
  EXPECT_EQ(cache.get(test::suite_queue(), broken, 7), nullptr);
  EXPECT_EQ(cache.size(), 0u);
  const std::string log = plugin_log_text().substr(before);
  EXPECT_NE(log.find(" **** patch_cache PATCH cache error: image buffer is not VALID. message = "), std::string::npos)
      << log;
}

// Sets only the id and the three sliders that the parameter key reads; everything else keeps its
// default.
PatchState kind(const char* id, float scale, float size_balance, float negative_balance) {
  PatchState s;
  s.id = id;
  s.scale.value = scale;
  s.size_balance.value = size_balance;
  s.negative_balance.value = negative_balance;
  return s;
}

TEST(PatchParamsCache, TheFirstValueForAKindSlotAndSettingsStays) {
  impl::patch_params_cache cache;
  const PatchState dust = kind("dust", 50.0f, 50.0f, 0.0f);
  // The key is (kind, slot, settings); the first value stored under a key is returned to every
  // later caller.
  EXPECT_EQ(cache.get_or_insert(7, dust, 2), 7u);
  EXPECT_EQ(cache.get_or_insert(3, dust, 2), 7u);
  EXPECT_EQ(cache.get_or_insert(3, dust, 3), 3u);

  // Whole units count: 50.9 is 50; 51 is another key. Other settings do not count.
  EXPECT_EQ(cache.get_or_insert(11, kind("dust", 50.9f, 50.0f, 0.0f), 2), 7u);
  EXPECT_EQ(cache.get_or_insert(11, kind("dust", 51.0f, 50.0f, 0.0f), 2), 11u);
  PatchState dimmer = dust;
  dimmer.opacity.value = 10.0f;
  dimmer.amount.value = 100.0f;
  dimmer.name = "Other";
  // Opacity, amount and name are left out of the key, so this still returns 7.
  EXPECT_EQ(cache.get_or_insert(12, dimmer, 2), 7u);
  EXPECT_EQ(cache.get_or_insert(13, kind("hairs", 50.0f, 50.0f, 0.0f), 2), 13u);

  patch_params_t first;
  first.position[0] = 0.25f;
  patch_params_t second;
  second.position[0] = 0.75f;
  // Parameters follow the same rule: the first stored for dust at slot 0 is returned even when
  // different ones are passed.
  EXPECT_EQ(cache.get(first, dust, 0), first);
  EXPECT_EQ(cache.get(second, dust, 0), first);
  EXPECT_EQ(cache.get(second, dust, 1), second);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(PatchParamsCache, SettingsThatAddUpAlikeStayApart) {
  const struct {
    PatchState a, b;
  } cases[] = {
      {kind("dust", 100, 0, 0), kind("dust", 0, 1, 0)},     // scale x 10 against size balance x 1000
      {kind("dust", 0, 10, 0), kind("dust", 0, 0, 1)},      // size balance x 1000 against white-black x 10000
  };
  impl::patch_params_cache cache;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(impl::patch_params_cache::key_of(cases[i].a, 0), impl::patch_params_cache::key_of(cases[i].b, 0));
    // Each case uses its own slot (5 + i), so entries from an earlier case cannot answer for a
    // later one.
    EXPECT_EQ(cache.get_or_insert(1, cases[i].a, 5 + i), 1u);
    EXPECT_EQ(cache.get_or_insert(2, cases[i].b, 5 + i), 2u);
  }
  // Slot 100 of a setting against slot 0 with white-black 10 more (slot x 1000000).
  EXPECT_NE(impl::patch_params_cache::key_of(kind("dust", 0, 0, 0), 1),
            impl::patch_params_cache::key_of(kind("dust", 0, 0, 100), 0));
}

}  // namespace
}  // namespace tessaran
