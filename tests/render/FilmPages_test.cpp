// The film, print, compression and expand pages of the full edition through the test host:
// profile choices that follow the user's film and print stores (made with the profile
// fixtures), the colour head's gang rules, and the profile and print stages in rendered frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using nlohmann::json;
using tessaran::test::LutShape;

// The test's own copy of the full edition with a store of its own: the print-film list is one
// per module and keeps the entries a store gave it, and these tests walk it from an empty store.
ofxhost::Plugin& pages_copy() { return *test_store("film_pages").plugin; }
std::string pages_container() { return test_store("film_pages").container; }

bool secret(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  EXPECT_NE(p, nullptr) << name;
  return p && p->props().get_int(kOfxParamPropSecret, 0, 0) != 0;
}

json row(const std::string& id, const std::string& local_path) {
  return {{"id", id}, {"caption", "Caption of " + id}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1},
          {"record", tessaran::test::film_record(id, 1, local_path)}};
}

// A profile LUT file below the container with three tables (under, normal, over).
void make_profile_file(const std::string& local_path, LutShape normal) {
  const std::string dir = tessaran::test::fresh_directory("film-pages-png");
  std::vector<std::string> pngs;
  for (LutShape shape : {LutShape::identity, normal, LutShape::identity}) {
    pngs.push_back(dir + "/" + std::to_string(pngs.size()) + ".png");
    tessaran::test::make_lut_png(pngs.back(), 4, shape);
  }
  fs::create_directories(fs::path(pages_container() + local_path).parent_path());
  tessaran::test::make_xmp({{"path", pages_container() + local_path}, {"images", pngs}});
}

const std::vector<std::string> kFilms = {"agfa-vista-200", "fuji-eterna-500", "kodak-vision3-250d"};

// The film store with kFilms (an affine table as their normal exposure) and the print store
// with fuji-3513 (channels swapped).
void fill_stores() {
  for (const auto& id : kFilms) make_profile_file("/LUTs/film/" + id + ".xmp", LutShape::affine);
  make_profile_file("/LUTs/print/fuji-3513.xmp", LutShape::swap);
  std::vector<json> films;
  // Listed by id whatever order they were written in.
  for (auto it = kFilms.rbegin(); it != kFilms.rend(); ++it) films.push_back(row(*it, "/LUTs/film/" + *it + ".xmp"));
  tessaran::test::make_catalogue({{"db", pages_container() + "/film_profiles_1_4.db"}, {"kind", "film"}, {"profiles", films}});
  tessaran::test::make_catalogue({{"db", pages_container() + "/print_profiles_1_4.db"},
                                  {"kind", "film"},
                                  {"profiles", {row("fuji-3513", "/LUTs/print/fuji-3513.xmp")}}});
}

void register_entries() {
  std::vector<std::pair<std::string, std::string>> films{{"update_profiles", "Update Profiles"}};
  for (const auto& id : kFilms) films.emplace_back(id, "Caption of " + id);
  films.emplace_back("missing-file", "Caption of missing-file");
  set_choice_entries("profileList", films);
  set_choice_entries("printProfileList", {{"linear", "Linear"},
                                          {"cineon:film-log", "Cineon Film Log"},
                                          {"fuji-3513", "Caption of fuji-3513"},
                                          {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper"}});
}

// The stores are filled by the profile fetcher while the host runs; the plug-in reads them at
// every refresh. One test walks from empty stores to filled ones: the print-film list is one
// per process and keeps its stored entries once it has them.
TEST(FilmPages, ProfileChoicesFollowTheStores) {
  register_entries();
  auto empty = make_instance(pages_copy());
  EXPECT_EQ(str_choice_values(*empty, "profileList"), std::vector<std::string>{"update_profiles"});
  EXPECT_FALSE(param_enabled(*empty, "profileList"));
  EXPECT_FALSE(secret(*empty, "filmDownloadButton")) << "download offered while the store is empty";
  EXPECT_NE(ofx_log().find("Profiles db is empty: user container path: " + pages_container() + "/LUTs/film"),
            std::string::npos);
  EXPECT_EQ(str_choice_values(*empty, "printProfileList"),
            (std::vector<std::string>{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}));
  EXPECT_EQ(chosen(*empty, "printProfileList"), "linear");
  EXPECT_FALSE(secret(*empty, "printDownloadButton"));
  EXPECT_FALSE(param_enabled(*empty, "printIndexISO"));

  fill_stores();

  // A download button: the fetcher is not installed (the host is told so), then every page
  // reads its store again.
  EXPECT_EQ(empty->press("filmDownloadButton"), kOfxStatOK);
  EXPECT_EQ(str_choice_values(*empty, "profileList"), kFilms);
  EXPECT_EQ(chosen(*empty, "profileList"), "kodak-vision3-250d") << "the default film is chosen";
  EXPECT_TRUE(param_enabled(*empty, "profileList"));
  EXPECT_TRUE(secret(*empty, "filmDownloadButton"));
  const std::vector<std::string> prints{"linear", "cineon:film-log", "fuji-3513", "kodak:endura-glossy:paper"};
  EXPECT_EQ(str_choice_values(*empty, "printProfileList"), prints);
  EXPECT_TRUE(secret(*empty, "printDownloadButton"));

  // A stored print film has a Target White; choosing it enables it at 0.
  EXPECT_EQ(empty->set_param("printIndexISO", "1.5"), kOfxStatOK);
  EXPECT_EQ(choose(*empty, "printProfileList", "fuji-3513"), kOfxStatOK);
  EXPECT_TRUE(param_enabled(*empty, "printIndexISO"));
  EXPECT_EQ(param_text(*empty, "printIndexISO"), "0");
  EXPECT_EQ(choose(*empty, "printProfileList", "cineon:film-log"), kOfxStatOK);
  EXPECT_FALSE(param_enabled(*empty, "printIndexISO"));

  // A new instance starts on the default film and the built-in first print.
  auto fresh = make_instance(pages_copy());
  EXPECT_EQ(str_choice_values(*fresh, "profileList"), kFilms);
  EXPECT_EQ(chosen(*fresh, "profileList"), "kodak-vision3-250d");
  EXPECT_EQ(str_choice_values(*fresh, "printProfileList"), prints);
  EXPECT_EQ(chosen(*fresh, "printProfileList"), "linear");
}

TEST(FilmPages, GangedFiltersMoveTogether) {
  auto instance = make_instance(full_plugin());
  const char* filters[] = {"slideColorHeadYellow", "slideColorHeadMagenta", "slideColorHeadCyan"};
  // Gang off: each filter on its own.
  EXPECT_EQ(instance->set_param(filters[0], "20"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, filters[1]), "0");
  EXPECT_EQ(instance->set_param(filters[2], "-10"), kOfxStatOK);
  // Switching gang on resets the three.
  EXPECT_EQ(instance->set_param("colorHeadGang", "true"), kOfxStatOK);
  for (const char* f : filters) EXPECT_EQ(param_text(*instance, f), "0") << f;
  for (const char* edited : filters) {
    EXPECT_EQ(instance->set_param(edited, "12"), kOfxStatOK);
    for (const char* f : filters) EXPECT_EQ(param_text(*instance, f), "12") << edited << " moved " << f;
    EXPECT_EQ(instance->set_param(edited, "0"), kOfxStatOK);
  }
  // Edits the plug-in itself makes (or a host's) do not gang.
  EXPECT_EQ(instance->set_param(filters[1], "7", kOfxChangePluginEdited), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, filters[0]), "0");
  EXPECT_EQ(instance->set_param("colorHeadGang", "false"), kOfxStatOK);
  EXPECT_EQ(instance->set_param(filters[0], "5"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, filters[2]), "0");
}

TEST(FilmPages, PagesOfTheFullEdition) {
  auto* described = full_plugin().context_descriptor(kOfxImageEffectContextFilter);
  ASSERT_NE(described, nullptr);
  auto& params = described->params();
  for (const char* page : {"profilesGroup", "developerGroup", "filmCompressionGroup", "expandGroup",
                           "printCorrectionGroup", "colorHeadGroup"}) {
    EXPECT_NE(params.find(page), nullptr) << page;
  }
  // The expand page does not take the blur page's identifier: the blur page holds blur
  // parameters only.
  if (auto* blur = params.find("blurGroup")) {
    for (const auto& child : blur->props().get_strings(kOfxParamPropPageChild)) {
      EXPECT_FALSE(child.starts_with("expand")) << child;
    }
  }
  EXPECT_NE(params.find("printProfileHash"), nullptr);
  EXPECT_EQ(params.find("colorMode")->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Normal", "Luma"}));
  EXPECT_EQ(params.find("colorHeadEnabled")->props().get_string(kOfxPropLongLabel), "Enable Color Head");
  EXPECT_EQ(params.find("filmCompressionGroupEnabled")->props().get_int(kOfxParamPropDefault), 0);
  EXPECT_EQ(params.find("expandEnabled")->props().get_int(kOfxParamPropDefault), 1);
}

// ---- frames ------------------------------------------------------------------------------------

class FilmFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    register_entries();
    fill_stores();
    instance_ = make_instance(pages_copy());
    // Everything off, then only what a test switches on.
    ASSERT_EQ(instance_->press("allDisableButton"), kOfxStatOK);
  }
  Rendered frame() {
    Rendered r = render(*instance_, flat_ramp_, false);
    EXPECT_EQ(r.status, kOfxStatOK);
    return r;
  }
  std::unique_ptr<ofxhost::Instance> instance_;
  // Colours within [0, 1], opaque.
  ofxhost::FloatImage flat_ramp_ = [] {
    auto image = ramp_frame(48, 20);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 1.0f;
    return image;
  }();
};

TEST_F(FilmFrames, FilmProfileOfTheChoiceAndAMissingTable) {
  // A store entry whose LUT file is gone.
  tessaran::test::make_catalogue({{"db", pages_container() + "/film_profiles_1_4.db"},
                                  {"kind", "film"},
                                  {"schema", false},
                                  {"profiles", {row("missing-file", "/LUTs/film/missing-file.xmp")}}});
  ASSERT_EQ(instance_->press("printDownloadButton"), kOfxStatOK);
  ASSERT_EQ(instance_->set_param("profileEnabled", "true"), kOfxStatOK);
  ASSERT_EQ(choose(*instance_, "profileList", "missing-file"), kOfxStatOK);
  const Rendered missing = frame();
  ASSERT_EQ(choose(*instance_, "profileList", "kodak-vision3-250d"), kOfxStatOK);
  const Rendered affine = frame();
  EXPECT_GT(max_colour_difference(missing.image, affine.image), 0.05f) << "the chosen profile's table applies";
  // The affine table maps black to (0.1, 0.25, 0.05) (then the output transform).
  EXPECT_GT(affine.image.pixel(0, 0)[1], 0.15f);
  EXPECT_NEAR(missing.image.pixel(0, 0)[1], 0.0f, 1e-6) << "no table: the frame passes the profile stage";
}

TEST_F(FilmFrames, PrintCorrections) {
  ASSERT_EQ(instance_->set_param("printCorrectionEnabled", "true"), kOfxStatOK);
  ASSERT_EQ(choose(*instance_, "printProfileList", "linear"), kOfxStatOK);
  const Rendered neutral = frame();
  ASSERT_EQ(instance_->set_param("printCorrectionEnabled", "false"), kOfxStatOK);
  const Rendered off = frame();
  // The neutral print is an exact copy; its saturation at 100 only re-blends in-range colours.
  EXPECT_LT(max_colour_difference(neutral.image, off.image), 2e-6f);

  ASSERT_EQ(instance_->set_param("printCorrectionEnabled", "true"), kOfxStatOK);
  ASSERT_EQ(instance_->set_param("printCorrectionExposure", "1"), kOfxStatOK);
  const Rendered brighter = frame();
  const float* mid_in = off.image.pixel(24, 10);
  const float* mid_out = brighter.image.pixel(24, 10);
  for (int c = 0; c < 3; ++c) EXPECT_GT(mid_out[c], mid_in[c] + 0.05f) << "a stop up brightens mid tones";
}

// The full edition at its defaults, grain off, leaves a frame as it is while the store holds no
// film profile: the film look's normaliser re-encodes the frame only for a profile table after
// it. With a film profile stored (identity tables), the normaliser and the table both run.
TEST(FilmPages, DefaultsLeaveTheFrameAsItIsUntilAFilmProfileIsStored) {
  register_entries();
  const ofxhost::FloatImage grey = flat_frame(64, 36, 0.5f);
  const auto expect_grey = [&](ofxhost::Instance& instance, double level, double tolerance) {
    for (const bool opencl : {false, true}) {
      SCOPED_TRACE(opencl ? "host OpenCL buffers" : "host memory");
      const Rendered out = render(instance, grey, opencl);
      ASSERT_EQ(out.status, kOfxStatOK);
      for (std::size_t i = 0; i < out.image.pixels.size(); ++i) {
        ASSERT_NEAR(out.image.pixels[i], i % 4 == 3 ? 1.0 : level, tolerance) << "value " << i;
      }
    }
  };
  auto instance = make_instance(pages_copy());
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  expect_grey(*instance, 0.5, 1e-4);

  // The default film, stored with identity tables.
  const std::string film = "/LUTs/film/kodak-vision3-250d.xmp";
  make_profile_file(film, LutShape::identity);
  tessaran::test::make_catalogue({{"db", pages_container() + "/film_profiles_1_4.db"},
                                  {"kind", "film"},
                                  {"profiles", {row("kodak-vision3-250d", film)}}});
  ASSERT_EQ(instance->press("filmDownloadButton"), kOfxStatOK);
  ASSERT_EQ(chosen(*instance, "profileList"), "kodak-vision3-250d");
  // The normaliser: BT.709's inverse transfer, then the sRGB encoding (0.5 -> 0.5465). The film
  // profile on identity tables then applies only its default compression: 0.9 x + 0.1 before
  // the table, its cubic after it. Frames travel as half floats.
  const double light = std::pow((0.5 + 0.099) / 1.099, 1.0 / 0.45);
  const double srgb = 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
  const double x = 0.9 * srgb + 0.1;
  const double graded = ((-0.4416 * x + 0.9426) * x + 0.4978) * x - 0.0003523;
  expect_grey(*instance, graded, 1e-3);
}

}  // namespace
}  // namespace render_test
