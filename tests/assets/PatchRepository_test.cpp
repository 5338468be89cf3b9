// The patch repository and the bundles' controllers: the kinds it lists, how images are filed
// into size classes, evened out and shuffled, and what happens to images that do not decode.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "common/Fnv1a.h"
#include "common/Log.h"
#include "framework/assets/DamageKinds.h"
#include "framework/assets/PatchRepository.h"
#include "support/Log.h"

namespace tessaran {
namespace {

using states::PatchState;

// Only the id is set, which is all that kind_key reads.
PatchState kind_with_id(const char* id) {
  PatchState s;
  s.id = id;
  return s;
}

// A solid image with every channel at level, encoded as PNG; different levels give different bytes
// and so different content keys.
std::vector<std::uint8_t> png_of(int width, int height, int level) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".png", cv::Mat(height, width, CV_8UC3, cv::Scalar::all(level)), bytes);
  return bytes;
}

using test::plugin_log_text;

TEST(PatchRepository, ListsDustHairsAndScratchesByTheirIdsHash) {
  const patch_repo& repo = patch_repo_instance();
  // An empty filter lists each kind's key once, in the order dust, hairs, scratches.
  const std::vector<std::uint64_t> keys = repo.list({});
  ASSERT_EQ(keys, (std::vector<std::uint64_t>{fnv1a_64("dust"), fnv1a_64("hairs"), fnv1a_64("scratches")}));
  EXPECT_EQ(repo.list(), keys);  // an equal, independent list each time
  EXPECT_EQ(repo.list({0}), keys);
  EXPECT_EQ(repo.list({1}), keys);
  // With availability {0, 1}, listing slots 0 and 1 repeats each key once per matching slot. Slot
  // 2 matches no kind, so it lists nothing.
  EXPECT_EQ(repo.list({0, 1}), (std::vector<std::uint64_t>{keys[0], keys[0], keys[1], keys[1], keys[2], keys[2]}));
  EXPECT_TRUE(repo.list({2}).empty());

  const char* names[] = {"Dust", "Hairs", "Scratches"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto bundle = repo.get(keys[i]);
    ASSERT_NE(bundle, nullptr);
    // Bundles follow damage_kinds() in the same order as the listed keys.
    EXPECT_EQ(bundle->state(), damage_kinds()[i].state);
    EXPECT_EQ(bundle->state().name, names[i]);
    EXPECT_EQ(bundle->availability(), (std::vector<std::int32_t>{0, 1}));
  }
  EXPECT_FALSE(repo.get(keys[2])->state().vary_warp);
  EXPECT_FALSE(repo.get(keys[2])->state().vary_angle);

  // The key is the id's alone; an empty or foreign id finds nothing.
  PatchState renamed = kind_with_id("dust");
  renamed.name = "Staub";
  renamed.amount.value = 99.0f;
  // The key comes from the id alone, so a state with another name and amount finds the same
  // bundle.
  EXPECT_EQ(repo.get(patch_repo::kind_key(renamed)), repo.get(keys[0]));
  EXPECT_EQ(repo.get(patch_repo::kind_key(kind_with_id(""))), nullptr);
  EXPECT_EQ(repo.get(patch_repo::kind_key(kind_with_id("mud"))), nullptr);
}

TEST(PatchRepository, BuiltInKindsFileTheirImagesInEvenSizeClasses) {
  const patch_repo& repo = patch_repo_instance();
  const struct {
    const char* id;
    std::vector<std::uint64_t> areas;
    std::uint64_t per_class;
  } cases[] = {
      {"dust", {256, 1024, 4096, 16384}, 200},
      {"hairs", {4096, 16384, 65536}, 200},
      {"scratches", {8192, 32768, 65536, 262144}, 50},
  };
  for (const auto& c : cases) {
    const auto bundle = repo.get(patch_repo::kind_key(kind_with_id(c.id)));
    ASSERT_NE(bundle, nullptr) << c.id;
    // Class keys are pixel areas in ascending order; every image filed in a class has width x
    // height equal to its key.
    EXPECT_EQ(bundle->keys(), c.areas) << c.id;
    EXPECT_EQ(bundle->max_count(), c.per_class) << c.id;
    for (std::uint64_t area : c.areas) {
      // Every class of a built-in kind is full, holding max_count images.
      ASSERT_EQ(bundle->count(area), c.per_class) << c.id << " " << area;
      std::set<const states::PatchImage*> distinct;
      for (std::uint64_t i = 0; i < c.per_class; ++i) {
        const auto image = bundle->image_at(area, i);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width * image->height, area);
        EXPECT_EQ(image->kind_key, fnv1a_64(c.id));
        EXPECT_EQ(image->channels, 4u);
        EXPECT_EQ(image->data[1], 'P');
        EXPECT_EQ(image->content_key, fnv1a_64(image->data.data(), image->data.size()));
        distinct.insert(image.get());
      }
      EXPECT_EQ(distinct.size(), c.per_class) << "no image repeats in a full class";
      // Positions wrap around the class; the order never changes within the process.
      EXPECT_EQ(bundle->image_at(area, 5), bundle->image_at(area, 5 + c.per_class));
      EXPECT_EQ(bundle->image_at(area, 5), bundle->image_at(area, 5 + 2 * c.per_class));
    }
    // 100 is no class of any kind, so it has no images and no image at any position.
    EXPECT_EQ(bundle->count(100), 0u);
    EXPECT_EQ(bundle->image_at(100, 0), nullptr);
  }
}

TEST(PatchRepository, ShortClassesAreToppedUpWithTheirOwnImagesInTableOrder) {
  // Three 8 x 8 images and five 4 x 4 ones: the short class gets its first two again.
  auto table = std::make_shared<DamageTextureTable>();
  for (int i = 0; i < 3; ++i) table->push_back(png_of(8, 8, 10 + i));
  for (int i = 0; i < 5; ++i) table->push_back(png_of(4, 4, 50 + i));
  const PatchBundle bundle(kind_with_id("test_short"), table, {0, 1});
  // 4 x 4 files under 16 and 8 x 8 under 64.
  EXPECT_EQ(bundle.keys(), (std::vector<std::uint64_t>{16, 64}));
  // max_count is the largest class, 5; the 64 class, with only 3 images, is topped up to that
  // size.
  EXPECT_EQ(bundle.max_count(), 5u);
  ASSERT_EQ(bundle.count(64), 5u);
  ASSERT_EQ(bundle.count(16), 5u);
  std::map<std::uint64_t, int> repeats;  // content -> how often it is filed
  for (std::uint64_t i = 0; i < 5; ++i) ++repeats[bundle.image_at(64, i)->content_key];
  EXPECT_EQ(repeats, (std::map<std::uint64_t, int>{{fnv1a_64((*table)[0].data(), (*table)[0].size()), 2},
                                                   {fnv1a_64((*table)[1].data(), (*table)[1].size()), 2},
                                                   {fnv1a_64((*table)[2].data(), (*table)[2].size()), 1}}));
  // Repeats are records of their own.
  std::set<const states::PatchImage*> records;
  for (std::uint64_t i = 0; i < 5; ++i) records.insert(bundle.image_at(64, i).get());
  EXPECT_EQ(records.size(), 5u);
}

// 530 decodable images of area 4: the class and max_count both stop at 512.
TEST(PatchRepository, AClassHoldsAtMost512Images) {
  auto table = std::make_shared<DamageTextureTable>(530, png_of(2, 2, 200));
  const PatchBundle bundle(kind_with_id("test_many"), table, {0});
  EXPECT_EQ(bundle.count(4), 512u);
  EXPECT_EQ(bundle.max_count(), 512u);
}

// Of five entries only two decode: a truncated PNG, non-image bytes and an empty entry each write
// one error line. An empty entry counts as an error here.
TEST(PatchRepository, ImagesThatDoNotDecodeAreLoggedAndLeftOut) {
  auto table = std::make_shared<DamageTextureTable>();
  table->push_back(png_of(8, 8, 100));
  auto truncated = png_of(8, 8, 120);
  truncated.resize(truncated.size() / 2);
  table->push_back(truncated);
  table->push_back({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  table->push_back({});
  table->push_back(png_of(8, 8, 140));
  const std::size_t before = plugin_log_text().size();
  const PatchBundle bundle(kind_with_id("test_corrupt"), table, {0});
  // The two decodable 8 x 8 images fill the class; with no larger class there is nothing to top up
  // to.
  ASSERT_EQ(bundle.count(64), 2u);
  std::set<std::uint64_t> filed;
  for (std::uint64_t i = 0; i < 2; ++i) filed.insert(bundle.image_at(64, i)->content_key);
  EXPECT_EQ(filed, (std::set<std::uint64_t>{fnv1a_64((*table)[0].data(), (*table)[0].size()),
                                            fnv1a_64((*table)[4].data(), (*table)[4].size())}));
  const std::string log = plugin_log_text().substr(before);
  std::size_t lines = 0;
  // Searching again from at + 1 counts each occurrence once.
  for (std::size_t at = log.find("PatchControllerImpl error: "); at != std::string::npos;
       at = log.find("PatchControllerImpl error: ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u) << log;

  // A table where nothing decodes: no classes at all.
  auto broken = std::make_shared<DamageTextureTable>(2, std::vector<std::uint8_t>{1, 2, 3});
  const PatchBundle empty(kind_with_id("test_nothing"), broken, {0});
  EXPECT_TRUE(empty.keys().empty());
  EXPECT_EQ(empty.max_count(), 0u);
  EXPECT_EQ(empty.count(64), 0u);
  EXPECT_EQ(empty.image_at(64, 0), nullptr);
}

TEST(PatchRepository, TheFirstImageQueryFilesTheImagesOnceForEveryThread) {
  auto table = std::make_shared<DamageTextureTable>();
  for (int i = 0; i < 40; ++i) table->push_back(png_of(16, 16, i));
  const PatchBundle bundle(kind_with_id("test_threads"), table, {0});
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<const states::PatchImage>> seen(8);
  // Eight threads make the first query at once; all get the same record, so the images were filed
  // and ordered only once.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = bundle.image_at(256, 7); });
  for (auto& t : threads) t.join();
  for (const auto& image : seen) EXPECT_EQ(image, seen[0]);
  // 40 images stay under the 512 cap, so the class holds all of them.
  EXPECT_EQ(bundle.count(256), 40u);
}

}  // namespace
}  // namespace tessaran
