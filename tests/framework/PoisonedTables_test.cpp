// Profile LUT files whose float tables hold NaN, infinities and values far outside any colour
// (a broken download, a hand-made table), read from a folder of the test's own by the camera
// and film profile caches: the whole film chain with every section on keeps the frame finite,
// from a clean frame and from one with NaN and infinite pixels, in half-float working textures
// (the plug-in's default) and float ones. The camera stage is reached here rather than through
// the test host: the plug-in's editions offer no camera source.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/CameraProfileKernel.h"
#include "framework/FilmProfileKernel.h"
#include "framework/StreamInput.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"
#include "framework/processor/Base.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"
#include "profiles/support/Fixtures.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using test::gpu_queue;

class PoisonedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::fresh_directory("poisoned-profile-tables");
    for (const char* kind : {"camera", "film", "print"}) fs::create_directories(root_ + "/LUTs/" + kind + "/cache");
    // Every third texel of an identity table spoiled in one channel. 1000 is finite and a half
    // float, yet no colour either: the film stage's compression curve takes it past any half float.
    const std::string tiff = root_ + "/poisoned.tif";
    test::make_float_tiff({{"path", tiff},
                           {"tiles", 4},
                           {"poison", {"nan", "inf", "-inf", "1e30", "-1e30", "1000", "-1000"}},
                           {"every", 3}});
    test::make_xmp({{"path", root_ + kCamera}, {"attributes", "clutAttributes"}, {"images", {tiff}}});
    for (const char* film : {kFilm, kPrint}) test::make_xmp({{"path", root_ + film}, {"images", {tiff, tiff, tiff}}});
  }

  // The caches are process-wide: what they built from this test's files goes with the test.
  void TearDown() override { forget_profiles(); }

  static void forget_profiles() {
    camera_profile_cache_instance().clear();
    film_profile_cache_instance().clear();
  }

  void name_file(states::CLutFile& file, const char* local_path, const char* kind) const {
    file.set_file(std::string("poisoned-") + kind, local_path);
    file.storage_dir_path = root_;
    file.cache_dir_path = root_ + "/LUTs/" + kind + "/cache";
    file.is_exist = true;
  }

  // Every section on, from a camera source, with the chosen profiles on the poisoned files. The
  // film profile keeps its compression curves on (a camera source turns them off in the
  // plug-in), the harder case for large table values.
  State state_with(bool camera, bool film) const {
    State state;
    if (camera) {
      const processor::video::StreamInputPlugin spaces(0, false, true);
      state.input.space = spaces.get(spaces.index_of_id("camera"));
      EXPECT_EQ(state.input.space.type, states::TSRN_Camera);
      name_file(state.input.camera.profile, kCamera, "camera");
    }
    if (film) {
      name_file(state.film.profile, kFilm, "film");
      name_file(state.print_options.print_media.profile, kPrint, "print");
    }
    state.input.enabled = true;
    state.input.wb.temperature.value = 20.0f;
    state.input.ca_reduction.enabled = true;
    state.input.ca_reduction.basic_size = 40.0f;
    state.film_compression.enabled = true;
    state.halation_options.enabled = true;
    state.halation_options.basic_size = 40.0f;
    state.bloom_options.enabled = true;
    state.bloom_options.basic_size = 40.0f;
    state.vignette_options.enabled = true;
    state.grain_options.enabled = true;
    state.grain_options.canvas_size.width = 5200.0f * kHeight / 1080.0f;
    state.grain_options.canvas_size.height = 3100.0f * kHeight / 1080.0f;
    state.print_options.enabled = true;
    state.print_options.color_head.enabled = true;
    state.film.enabled = true;
    state.film.compression_enabled = true;
    state.expand.enabled = true;
    state.film_breath.enabled = true;
    return state;
  }

  static constexpr int kWidth = 64, kHeight = 48;
  static constexpr const char* kCamera = "/LUTs/camera/poisoned.xmp";
  static constexpr const char* kFilm = "/LUTs/film/poisoned.xmp";
  static constexpr const char* kPrint = "/LUTs/print/poisoned.xmp";
  std::string root_;
};

TEST_F(PoisonedTables, EverySectionKeepsTheFrameFinite) {
  std::vector<float> clean = test::random_frame(kWidth, kHeight, 91, 0.0f, 1.0f), dirty = clean;
  const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  const float bad[] = {kNaN, kInf, -kInf};
  for (int k = 0; k < 6; ++k) {
    float* p = &dirty[(static_cast<std::size_t>(7 * k + 3) * kWidth + 10 * k + 2) * 4];
    for (int c = 0; c < 4; ++c) p[c] = bad[(k + c) % 3];
  }
  // A table of 4096 texels, every third spoiled: 1366 values, all seven kinds of them changed
  // (1000 and -1000 included); a film file holds the table three times.
  constexpr int kSpoiled = 1366;
  struct Case {
    const char* name;
    bool camera, film;
  } cases[] = {{"camera profile", true, false}, {"film and print profiles", false, true}, {"all three", true, true}};
  const test::LogWatch log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its tables anew, as after the fetcher has run.
    forget_profiles();
    const State state = state_with(c.camera, c.film);
    for (const auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
      SCOPED_TRACE(format == TextureDesc::rgba16float ? "half-float textures" : "float textures");
      for (const std::vector<float>* frame : {&clean, &dirty}) {
        SCOPED_TRACE(frame == &clean ? "clean frame" : "NaN and infinite pixels");
        processor::Film film(gpu_queue(), state);
        // The stages apply the tables: a profile that was not loaded would pass the frame.
        if (c.camera) {
          ASSERT_TRUE(film.base->camera_profile && film.base->camera_profile->profile());
          ASSERT_TRUE(film.base->camera_profile->profile()->get_clut());
        }
        if (c.film) {
          ASSERT_TRUE(film.base->film_profile && film.base->film_profile->has_tables());
          ASSERT_TRUE(film.base->print_profile && film.base->print_profile->has_tables());
        }
        auto destination = test::make_empty(kWidth, kHeight, format);
        film.process(test::make_texture(*frame, kWidth, kHeight, format), destination, false);
        const auto out = test::read_pixels(destination);
        std::size_t non_finite = 0;
        for (const float v : out) non_finite += !std::isfinite(v);
        EXPECT_EQ(non_finite, 0u) << "of " << out.size();
      }
    }
  }
  // Each file says once what was mended, however many times its tables were built.
  const std::string text = log.text();
  const std::pair<const char*, int> mended[] = {{kCamera, kSpoiled}, {kFilm, 3 * kSpoiled}, {kPrint, 3 * kSpoiled}};
  for (const auto& [file, values] : mended) {
    EXPECT_EQ(test::count_of(text, "LUT file " + root_ + file + ": "), 1u) << text;
    EXPECT_EQ(test::count_of(text, "LUT file " + root_ + file + ": " + std::to_string(values) +
                                       " table values were NaN, infinite or beyond +-32 (set to 0 or clamped)"),
              1u)
        << text;
  }
}

}  // namespace
}  // namespace tessaran
