// The film profile store as frames see it, through the test host in its default mode (index
// choices with a hidden id): a catalogue that another program holds locked, and a store that
// lacks the default film. The state-probe module reports the film record each frame used; each
// test has a copy of it with a store of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using nlohmann::json;
using tessaran::test::LutShape;
using tessaran::test::CatalogueLock;
using tessaran::test::count_of;
using tessaran::test::quote;

// The test's own copy of the state-probe module, with a store of its own.
ofxhost::Plugin& probe() { return *test_store("profile_stores", state_probe_bundle_path()).plugin; }
std::string probe_container() { return test_store("profile_stores", state_probe_bundle_path()).container; }
std::string film_db() { return probe_container() + "/film_profiles_1_4.db"; }

json row(const std::string& id) {
  return {{"id", id},
          {"caption", "Caption of " + id},
          {"revision", 1},
          {"db_version", 1101},
          {"is_published", 1},
          {"record", tessaran::test::film_record(id, 1, "/LUTs/film/" + id + ".xmp")}};
}

// The film store holding exactly these films, each with an affine table as its normal exposure.
void make_store(const std::vector<std::string>& ids) {
  fs::remove(film_db());
  std::vector<json> rows;
  for (const auto& id : ids) {
    const std::string dir = tessaran::test::fresh_directory("profile-stores-png");
    std::vector<std::string> pngs;
    for (LutShape shape : {LutShape::identity, LutShape::affine, LutShape::identity}) {
      pngs.push_back(dir + "/" + std::to_string(pngs.size()) + ".png");
      tessaran::test::make_lut_png(pngs.back(), 4, shape);
    }
    fs::create_directories(probe_container() + "/LUTs/film");
    tessaran::test::make_xmp({{"path", probe_container() + "/LUTs/film/" + id + ".xmp"}, {"images", pngs}});
    rows.push_back(row(id));
  }
  tessaran::test::make_catalogue({{"db", film_db()}, {"kind", "film"}, {"profiles", rows}});
  std::vector<std::pair<std::string, std::string>> entries{{"update_profiles", "Update Profiles"}};
  for (const auto& id : ids) entries.emplace_back(id, "Caption of " + id);
  set_choice_entries("profileList", entries);
}

// The option text the page shows for a choice: the index choice's entry at its index.
std::string shown(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  if (!p) return "no parameter " + name;
  const auto options = p->props().get_strings(kOfxParamPropChoiceOption);
  const std::size_t index = static_cast<std::size_t>(std::stoi(p->value_text()));
  return index < options.size() ? options[index] : "index " + p->value_text() + " beyond the options";
}

class ProfileStores : public ::testing::Test {
 protected:
  // An instance whose frames all reach the plug-in (a moving source is never reused), with
  // every section off but the film profile.
  std::unique_ptr<ofxhost::Instance> film_only() {
    ofxhost::InstanceOptions options;
    options.source_frame_varying = true;
    auto instance = std::make_unique<ofxhost::Instance>(probe(), kOfxImageEffectContextFilter, options);
    EXPECT_EQ(instance->status(), kOfxStatOK);
    EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
    EXPECT_EQ(instance->set_param("profileEnabled", "true"), kOfxStatOK);
    return instance;
  }

  Rendered frame(ofxhost::Instance& instance, double time) {
    ofxhost::RenderOptions options;
    options.time = time;
    Rendered r = render(instance, source_, false, options);
    EXPECT_EQ(r.status, kOfxStatOK);
    return r;
  }

  static json film_profile() { return last_frame_state()["state"]["film"]["profile"]; }

  ofxhost::FloatImage source_ = [] {
    auto image = ramp_frame(48, 20);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 1.0f;
    return image;
  }();
};

// A busy catalogue must not stall frames: they ask the store only after it changed, wait
// no more than a moment, and keep the film found before while it stays locked.
TEST_F(ProfileStores, BusyCatalogueKeepsTheFilmFoundBefore) {
  make_store({"agfa-vista-200", "kodak-vision3-250d"});
  auto instance = film_only();
  ASSERT_EQ(chosen(*instance, "profileList"), "kodak-vision3-250d");
  const Rendered unlocked = frame(*instance, 0);
  ASSERT_EQ(film_profile()["local_path"], "/LUTs/film/kodak-vision3-250d.xmp");
  ASSERT_TRUE(film_profile()["is_exist"].get<bool>());

  // Locked and unchanged: the frames do not ask the store at all.
  {
    CatalogueLock lock(film_db());
    ASSERT_TRUE(lock.locked());
    const tessaran::test::LogWatch log;
    const int before = instance->render_actions();
    for (double t : {1.0, 2.0, 3.0}) {
      const Rendered r = frame(*instance, t);
      EXPECT_EQ(max_colour_difference(r.image, unlocked.image), 0.0f) << "frame " << t;
    }
    EXPECT_EQ(instance->render_actions(), before + 3);
    EXPECT_EQ(count_of(log.text(), "database is locked"), 0u) << log.text();
  }

  // Changed, then locked: each frame asks once more and is told the store is busy; the film
  // found before stays, and the busy store is logged once for the three frames.
  ASSERT_EQ(tessaran::test::run_command("sqlite3 " + quote(film_db()) +
                                        " \"UPDATE profiles SET caption = caption || ' (new)'\""),
            0);
  {
    CatalogueLock lock(film_db());
    ASSERT_TRUE(lock.locked());
    const tessaran::test::LogWatch log;
    for (double t : {4.0, 5.0, 6.0}) {
      const Rendered r = frame(*instance, t);
      EXPECT_EQ(max_colour_difference(r.image, unlocked.image), 0.0f) << "frame " << t;
      EXPECT_EQ(film_profile()["local_path"], "/LUTs/film/kodak-vision3-250d.xmp");
      EXPECT_TRUE(film_profile()["is_exist"].get<bool>());
    }
    EXPECT_EQ(count_of(log.text(), "database is locked"), 1u) << log.text();
    EXPECT_EQ(count_of(log.text(), "the profile found before is kept"), 1u) << log.text();
  }

  // Released: the next frame reads the store again, quietly.
  const tessaran::test::LogWatch log;
  frame(*instance, 7);
  EXPECT_EQ(film_profile()["local_path"], "/LUTs/film/kodak-vision3-250d.xmp");
  EXPECT_EQ(count_of(log.text(), "database is locked"), 0u) << log.text();
}

// A host without string choices shows an index choice, which has no empty entry: a new
// instance on a store without the default film shows the first film, and that film renders.
TEST_F(ProfileStores, PageShowsTheFilmThatRendersWithoutTheDefaultFilm) {
  make_store({"agfa-vista-200", "fuji-eterna-500"});
  auto instance = film_only();
  EXPECT_EQ(shown(*instance, "profileList"), "Caption of agfa-vista-200") << "the film the page shows";
  EXPECT_EQ(chosen(*instance, "profileList"), "agfa-vista-200");
  const Rendered with_film = frame(*instance, 0);
  EXPECT_EQ(film_profile()["id"], "agfa-vista-200");
  EXPECT_TRUE(film_profile()["is_exist"].get<bool>());
  // The affine table lifts black green to 0.25 (before the output transform).
  EXPECT_GT(with_film.image.pixel(0, 0)[1], 0.15f);

  // Choosing the other film and back: the page and the frame still agree.
  ASSERT_EQ(choose(*instance, "profileList", "fuji-eterna-500"), kOfxStatOK);
  frame(*instance, 1);
  EXPECT_EQ(shown(*instance, "profileList"), "Caption of fuji-eterna-500");
  EXPECT_EQ(film_profile()["id"], "fuji-eterna-500");
}

}  // namespace
}  // namespace render_test
