// GPU profile objects and the profile caches on the PoCL device: LUT images drawn by
// ImageMagick (identity, per-channel affine, channel swap) become 3D tables that hold the drawn
// map, read back and sampled between their entries by the library's own 3D lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "framework/catalogue/ProfileTable.h"
#include "gpu/CLutTransform.h"
#include "profiles/support/Caches.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"
#include "support/Gpu.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using test::LutShape;

// 16-bit images: steps of 1/65535, decoded as v / 65536. Both stay far below this.
constexpr double kTolerance = 1e-4;

// Largest difference of a 3D table of n steps from the shape's map at its entries
// (r, g, b) / (n - 1); NaN when an entry is not a number.
double table_error(const std::shared_ptr<TextureHolder>& texture, LutShape shape) {
  const std::size_t n = texture->get_width();
  EXPECT_EQ(texture->get_type(), TextureDesc::type3D);
  EXPECT_EQ(texture->get_height(), n);
  EXPECT_EQ(texture->get_depth(), n);
  const std::vector<float> data = test::read_floats(texture);
  double worst = 0;
  for (std::size_t b = 0; b < n; ++b)
    for (std::size_t g = 0; g < n; ++g)
      for (std::size_t r = 0; r < n; ++r) {
        const float* t = &data[4 * (r + n * (g + n * b))];
        const double s = 1.0 / static_cast<double>(n - 1);
        const auto e = test::lut_shape_value(shape, {r * s, g * s, b * s});
        for (int c = 0; c < 3; ++c) {
          if (std::isnan(t[c])) return NAN;
          worst = std::max(worst, std::abs(t[c] - e[c]));
        }
      }
  return worst;
}

// The table as the profile kernels see it: looked up with the 3D sampler between its entries
// (texel centres, clamp to edge), here at the 7 x 7 x 7 points (k / 6) of a resampled table.
double sampled_error(const std::shared_ptr<CLutTransform>& table, LutShape shape) {
  CLutTransform resampled(test::suite_queue(), table, CLut::lut_3d, 7);
  return table_error(resampled.get_texture(), shape);
}

class GpuProfiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = test::fresh_directory("gpu-profiles");
    for (auto shape : {LutShape::identity, LutShape::affine, LutShape::swap}) {
      test::make_lut_png(png(shape), 4, shape);
    }
  }
  static std::string png(LutShape shape) {
    return dir_ + "/lut" + std::to_string(static_cast<int>(shape)) + ".png";
  }
  inline static std::string dir_;
};

TEST_F(GpuProfiles, CameraTablesHoldTheDrawnMap) {
  for (auto shape : {LutShape::identity, LutShape::affine, LutShape::swap}) {
    SCOPED_TRACE(static_cast<int>(shape));
    platform::CLutXmpData record;
    record.lut = test::read_bytes(png(shape));
    CameraProfile profile(test::suite_queue(), states::StreamSpace(), 2, false);
    ASSERT_FALSE(make_clut_transform(profile, record));
    const auto& table = profile.get_clut();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->get_lut_type(), CLut::lut_3d);
    EXPECT_EQ(table->get_size(), 16u);
    EXPECT_LT(table_error(table->get_texture(), shape), kTolerance);
    EXPECT_LT(sampled_error(table, shape), kTolerance);
  }
}

TEST_F(GpuProfiles, FilmTablesFillTheirSlotsInOrder) {
  platform::MLutXmpData record;
  for (auto shape : {LutShape::identity, LutShape::affine, LutShape::swap}) record.luts.push_back(test::read_bytes(png(shape)));
  FilmProfile profile(test::suite_queue(), CLut::lut_3d, states::StreamSpace(), 2, false);
  ASSERT_FALSE(profile.make_clut_transforms(record));
  int slot = 0;
  for (auto shape : {LutShape::identity, LutShape::affine, LutShape::swap}) {
    SCOPED_TRACE(slot);
    ASSERT_TRUE(profile.get_clut(slot));
    EXPECT_LT(sampled_error(profile.get_clut(slot), shape), kTolerance);
    ++slot;
  }
  EXPECT_FALSE(profile.get_clut(3));
  EXPECT_THROW(profile.get_clut(4), std::out_of_range);

  record.luts.pop_back();
  FilmProfile short_profile(test::suite_queue(), CLut::lut_3d, states::StreamSpace(), 2, false);
  EXPECT_EQ(short_profile.make_clut_transforms(record).value(), 604) << "two tables are no film profile";
  EXPECT_FALSE(short_profile.get_clut(0));
}

TEST_F(GpuProfiles, ImagesOfAnotherShapeAreRefusedBeforeATableIsMade) {
  struct Case {
    const char* size;
    int code;
  };
  // 8 x 8 is the smallest table (L = 2); 1 x 1 would be L = 1.
  const Case cases[] = {{"1x1", 300}, {"60x60", 300}, {"64x32", 300}, {"27x27", 0}, {"8x8", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir_ + "/shape-" + c.size + ".png";
    ASSERT_EQ(test::run_command("convert -size " + std::string(c.size) + " xc:gray -depth 16 PNG48:" + test::quote(path)), 0);
    platform::CLutXmpData record;
    record.lut = test::read_bytes(path);
    CameraProfile profile(test::suite_queue(), states::StreamSpace(), 2, false);
    const Error error = make_clut_transform(profile, record);
    EXPECT_EQ(error.value(), c.code) << error.message();
    EXPECT_EQ(static_cast<bool>(profile.get_clut()), c.code == 0);
    if (c.code == 0) {
      const auto data = test::read_floats(profile.get_clut()->get_texture());
      EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](float v) { return std::isnan(v); }));
    }
  }
  platform::CLutXmpData garbage;
  garbage.lut = {1, 2, 3, 4};
  CameraProfile profile(test::suite_queue(), states::StreamSpace(), 2, false);
  EXPECT_TRUE(make_clut_transform(profile, garbage));
  EXPECT_FALSE(profile.get_clut());
}

// Float tables: each value is what the file holds when it is finite and within +-32, else 0
// (NaN, infinities) or the bound of its sign; only the changed values are counted. Every texel
// of a 4-step table (8 x 8 texels) holds one value of the list in one channel, the identity in
// the others.
TEST_F(GpuProfiles, FloatTableValuesKeepWithinTheTableRange) {
  struct Value {
    const char* written;
    float kept;
  };
  const Value values[] = {{"nan", 0.0f},      {"inf", 0.0f},   {"-inf", 0.0f},   {"1e30", 32.0f},
                          {"-1e30", -32.0f},  {"65504", 32.0f}, {"1000", 32.0f},  {"-40", -32.0f},
                          {"32.5", 32.0f},    {"32", 32.0f},    {"31.5", 31.5f},  {"-5", -5.0f},
                          {"20", 20.0f},      {"-0.25", -0.25f}};
  nlohmann::json poison = nlohmann::json::array();
  for (const Value& v : values) poison.push_back(v.written);
  const std::string path = dir_ + "/float-values.tif";
  test::make_float_tiff({{"path", path}, {"tiles", 2}, {"poison", poison}, {"every", 1}});

  std::uint64_t repaired = 0;
  const auto table = make_profile_table(test::suite_queue(), test::read_bytes(path), CLut::lut_3d, repaired);
  ASSERT_TRUE(table) << table.error().message();
  const std::size_t n = 4, side = 8, count = std::size(values);
  const std::vector<float> data = test::read_floats((*table)->get_texture());
  ASSERT_EQ(data.size(), n * n * n * 4);
  std::uint64_t changed = 0;
  // Texel t of the image (rows of `side` texels) is the table's entry for the colour the identity
  // puts there: red and green step inside a tile of n x n texels, blue picks the tile.
  for (std::size_t t = 0; t < side * side; ++t) {
    const Value& v = values[t % count];
    changed += v.kept != std::strtof(v.written, nullptr);  // NaN equals nothing
    const std::size_t i = t % side, j = t / side;
    const std::size_t entry[3] = {i % n, j % n, i / n + 2 * (j / n)};
    float expected[3];
    for (int c = 0; c < 3; ++c) expected[c] = float(entry[c]) / float(n - 1);
    expected[t % 3] = v.kept;
    const float* got = &data[4 * (entry[0] + n * (entry[1] + n * entry[2]))];
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(v.written) + " at texel " + std::to_string(t) + ", channel " + std::to_string(c));
      ASSERT_TRUE(std::isfinite(got[c]));
      EXPECT_NEAR(got[c], expected[c], 1e-4f);
    }
  }
  EXPECT_EQ(repaired, changed);
}

// ---- caches ----------------------------------------------------------------------------------

class ProfileCaches : public GpuProfiles {
 protected:
  void SetUp() override {
    test::empty_profile_caches();
    root_ = test::fresh_directory("caches");
    fs::create_directories(root_ + "/LUTs/film/cache");
    fs::create_directories(root_ + "/LUTs/camera/cache");
    film_ = root_ + "/LUTs/film/kodak.xmp";
    test::make_xmp({{"path", film_},
                    {"values", {{"nsid", "kodak"}}},
                    {"images", {png(LutShape::identity), png(LutShape::affine), png(LutShape::swap)}}});
    camera_ = root_ + "/LUTs/camera/slog3.xmp";
    test::make_xmp({{"path", camera_}, {"attributes", "clutAttributes"}, {"images", {png(LutShape::affine)}}});
  }
  void TearDown() override { test::empty_profile_caches(); }
  std::string film_cache() const { return root_ + "/LUTs/film/cache"; }
  std::string camera_cache() const { return root_ + "/LUTs/camera/cache"; }

  std::string root_, film_, camera_;
};

TEST_F(ProfileCaches, OneObjectPerFileSpaceOptionAndQueue) {
  auto& cache = film_profile_cache_instance();
  const states::StreamSpace space;
  const auto first = cache.get(test::suite_queue(), film_, film_cache(), space, 2);
  ASSERT_TRUE(first);
  EXPECT_LT(sampled_error(first->get_clut(1), LutShape::affine), kTolerance);
  EXPECT_EQ(cache.get(test::suite_queue(), film_, film_cache(), space, 2), first);
  states::StreamSpace other_space;
  other_space.id = "other";
  EXPECT_NE(cache.get(test::suite_queue(), film_, film_cache(), other_space, 2), first);
  cl_command_queue other_queue = test::borrow_queue();
  const auto elsewhere = cache.get(other_queue, film_, film_cache(), space, 2);
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(elsewhere->get_command_queue(), other_queue);
  EXPECT_EQ(cache.size(), 3u);

  cache.clear();
  const auto again = cache.get(test::suite_queue(), film_, film_cache(), space, 2);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_TRUE(first->get_clut(2)) << "objects handed out stay valid";

  const auto camera = camera_profile_cache_instance().get(test::suite_queue(), camera_, camera_cache(), space, 2);
  ASSERT_TRUE(camera);
  EXPECT_LT(sampled_error(camera->get_clut(), LutShape::affine), kTolerance);
  EXPECT_EQ(camera_profile_cache_instance().get(test::suite_queue(), camera_, camera_cache(), space, 2), camera);
}

TEST_F(ProfileCaches, RequestsThatGiveNoProfile) {
  auto& film = film_profile_cache_instance();
  const states::StreamSpace space;
  {
    test::LogWatch log;
    EXPECT_FALSE(film.get(test::suite_queue(), "", film_cache(), space, 2));
    EXPECT_EQ(log.text(), "") << "an empty path is no error";
  }
  {
    test::LogWatch log;
    const std::string missing = root_ + "/LUTs/film/missing.xmp";
    EXPECT_FALSE(film.get(test::suite_queue(), missing, film_cache(), space, 2));
    EXPECT_FALSE(film.get(test::suite_queue(), missing, film_cache(), space, 2));
    const std::string line = "Film Profile Cache error: file " + missing + " not found";
    const std::string text = log.text();
    EXPECT_NE(text.find(line), text.rfind(line)) << "logged on every request:\n" << text;
  }
  {
    // An unreadable file is read, and logged, once; the kernels ask on every frame. It is read
    // again when it has changed (size or modification time) and after the cache was cleared.
    const std::string broken = root_ + "/LUTs/film/broken.xmp";
    test::write_text(broken, "<<<");
    const std::string line = "Film Profile Cache error: Tessaran error: mlut xmp file " + broken + " could not be parsed";
    const auto lines = [&](const test::LogWatch& log) {
      std::size_t n = 0;
      const std::string text = log.text();
      for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
      return n;
    };
    test::LogWatch log;
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(film.get(test::suite_queue(), broken, film_cache(), space, 2));
    EXPECT_EQ(lines(log), 1u) << log.text();
    test::write_text(broken, "<<<<");
    for (int frame = 0; frame < 2; ++frame) EXPECT_FALSE(film.get(test::suite_queue(), broken, film_cache(), space, 2));
    EXPECT_EQ(lines(log), 2u) << "read again once it changed\n" << log.text();
    film.clear();
    EXPECT_FALSE(film.get(test::suite_queue(), broken, film_cache(), space, 2));
    EXPECT_EQ(lines(log), 3u) << "read again after clear\n" << log.text();
  }
  {
    // A film file of two images gives no profile and no entry.
    const std::string two = root_ + "/LUTs/film/two.xmp";
    test::make_xmp({{"path", two}, {"images", {png(LutShape::identity), png(LutShape::identity)}}});
    EXPECT_FALSE(film.get(test::suite_queue(), two, film_cache(), space, 2));
    EXPECT_EQ(film.size(), 0u);
  }
}

TEST_F(ProfileCaches, GpuFailuresAreCaughtAndRememberedUntilCleared) {
  auto& camera = camera_profile_cache_instance();
  const states::StreamSpace space;
  test::LogWatch log;
  // No queue: the GPU layer throws when the profile object is made.
  EXPECT_FALSE(camera.get(nullptr, camera_, camera_cache(), space, 2));
  const std::string line = " **********  Camera Profile Cache error: Unable to get OpenCL the device";
  EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
  EXPECT_FALSE(camera.get(nullptr, camera_, camera_cache(), space, 2));
  EXPECT_EQ(log.text().find(line), log.text().rfind(line)) << "not tried again";
  // The lock was let go: other requests go on.
  EXPECT_TRUE(camera.get(test::suite_queue(), camera_, camera_cache(), space, 2));
  camera.clear();
  EXPECT_FALSE(camera.get(nullptr, camera_, camera_cache(), space, 2));
  EXPECT_NE(log.text().find(line), log.text().rfind(line)) << "tried again after clear";
}

}  // namespace
}  // namespace tessaran
