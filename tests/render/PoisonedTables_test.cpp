// A film and a print profile whose float tables held NaN, infinities, 1e30 and values far
// outside any colour, as a broken download or a hand-made table leaves them, chosen in the full
// edition through the test host: whatever the sections and the source frame, over the host's
// OpenCL queue and host memory, the output is finite everywhere, and the log names each mended
// file once. The store is the test's own (test_store).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ofx/api/ofxParam.h"
#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using nlohmann::json;
using ofxhost::FloatImage;

// The LUT file of a kind in the run'th pair of stores this process makes: the profile cache
// keeps what it built from a path, so every pair names files of its own.
std::string file_of(const std::string& container, const char* kind, int run) {
  return container + "/LUTs/" + kind + "/poisoned-" + kind + "-" + std::to_string(run) + ".xmp";
}

// Film and print catalogues as the fetcher writes them, one profile each, whose LUT files hold
// three poisoned tables: an identity with every third texel spoiled in one channel. Returns
// the run number of its files.
int make_poisoned_stores(const std::string& container) {
  static int runs = 0;
  const int run = runs++;
  const std::string tiff = tessaran::test::fresh_directory("poisoned-tables-images") + "/table.tif";
  tessaran::test::make_float_tiff({{"path", tiff},
                                   {"tiles", 4},
                                   {"poison", {"nan", "inf", "-inf", "1e30", "-1e30", "1000", "-1000"}},
                                   {"every", 3}});
  for (const char* kind : {"film", "print"}) {
    const std::string id = std::string("poisoned-") + kind;
    const std::string local_path = file_of("", kind, run);
    fs::create_directories(container + "/LUTs/" + kind);
    tessaran::test::make_xmp({{"path", container + local_path}, {"images", {tiff, tiff, tiff}}});
    json row{{"id", id},          {"caption", "Caption of " + id},
             {"revision", 1},     {"db_version", 1101},
             {"is_published", 1}, {"record", tessaran::test::film_record(id, 1, local_path)}};
    const std::string db = container + "/" + kind + "_profiles_1_4.db";
    fs::remove(db);
    tessaran::test::make_catalogue({{"db", db}, {"kind", "film"}, {"profiles", {row}}});
  }
  return run;
}

// Every section's switch on but the colour checker's, whose chart would take the source's place.
void switch_on_all_but_the_chart(ofxhost::Instance& instance) {
  std::size_t switched = 0;
  for (const auto& param : instance.effect().params().params()) {
    const std::string& name = param->name();
    if (param->type() != kOfxParamTypeBoolean || !name.ends_with("Enabled") || name == "cc_Enabled") continue;
    ASSERT_EQ(instance.set_param(name, "true"), kOfxStatOK) << name;
    ++switched;
  }
  EXPECT_GT(switched, 10u);
}

std::size_t non_finite_values(const FloatImage& image) {
  std::size_t count = 0;
  for (const float v : image.pixels) count += !std::isfinite(v);
  return count;
}

TEST(PoisonedTables, FilmAndPrintProfilesKeepTheOutputFinite) {
  const OwnStore& edition = test_store("poisoned_tables");
  ASSERT_TRUE(fs::is_directory(edition.container)) << "the copy's container is in the test's own folder";
  const int run = make_poisoned_stores(edition.container);
  const std::size_t log_start = plugin_log().size();

  const int w = 160, h = 90;
  FloatImage clean = ramp_frame(w, h), dirty = clean;
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  const std::pair<int, int> at[] = {{0, 0}, {30, 30}, {31, 30}, {80, 45}, {159, 89}};
  for (std::size_t k = 0; k < std::size(at); ++k)
    for (int c = 0; c < 4; ++c) dirty.pixel(at[k].first, at[k].second)[c] = bad[(k + c) % 3];

  // The stored film is the only one, so it renders at the defaults; the print stays on its
  // default unless the stored one is chosen.
  struct Case {
    const char* name;
    bool everything_on, stored_print;
  } cases[] = {{"defaults", false, false},
               {"every section on", true, false},
               {"every section on, the stored print", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = make_instance(*edition.plugin);
    // The download button reads the stores again (the fetcher itself is not installed).
    ASSERT_EQ(instance->press("filmDownloadButton"), kOfxStatOK);
    if (c.everything_on) switch_on_all_but_the_chart(*instance);
    // The host has no string choices: the plug-in's index choices are set by their labels.
    ASSERT_EQ(instance->set_param("profileList", "Caption of poisoned-film"), kOfxStatOK);
    ASSERT_EQ(param_text(*instance, "profileListValue"), "poisoned-film");
    if (c.stored_print) {
      ASSERT_EQ(instance->set_param("printProfileList", "Caption of poisoned-print"), kOfxStatOK);
      ASSERT_EQ(param_text(*instance, "printProfileListValue"), "poisoned-print");
    }
    for (const FloatImage* source : {&clean, &dirty}) {
      SCOPED_TRACE(source == &clean ? "clean ramp" : "NaN and infinite source pixels");
      for (const bool opencl : {false, true}) {
        SCOPED_TRACE(opencl ? "host OpenCL buffers" : "host memory");
        const Rendered out = render(*instance, *source, opencl);
        ASSERT_EQ(out.status, kOfxStatOK);
        EXPECT_NE(out.image.pixels[0], -7.0f) << "the output was never written";
        EXPECT_EQ(non_finite_values(out.image), 0u) << "of " << out.image.pixels.size();
      }
    }
  }

  // Each file named once, with the values mended: 4096 texels, every third spoiled, 1366
  // values, all seven kinds changed (1000 and -1000 as well), in each of the three tables.
  const std::string log = plugin_log().substr(log_start);
  for (const char* kind : {"film", "print"}) {
    const std::string file = file_of(edition.container, kind, run);
    EXPECT_EQ(tessaran::test::count_of(log, "LUT file " + file + ": "), 1u) << log;
    EXPECT_EQ(tessaran::test::count_of(
                  log, "LUT file " + file + ": 4098 table values were NaN, infinite or beyond +-32 (set to 0 or clamped)"),
              1u)
        << log;
  }
}

}  // namespace
}  // namespace render_test
