// Profile LUT files: XMP packets written by a script and checked with `exiv2 -PXkyt`, LUT
// images drawn by ImageMagick, read by the camera and film readers with and without their
// ".meta"/".clut" caches.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Fnv1a.h"
#include "profiles/support/Fixtures.h"
#include "framework/catalogue/camera/CLutXmp.h"
#include "framework/catalogue/film/MLutXmp.h"

namespace tessaran::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The exiv2 key of the list whose items the film reader takes as LUT images;
// expected_attribute_keys builds item keys from it by appending "[n]".
constexpr const char* kList = "Xmp.Tessaran.mlutClutList.undo[1]/rdf:clutList";

// What the readers must keep as attributes: every key exiv2 prints except the payload list and
// its first `max_images` items with their qualifiers.
std::vector<std::string> expected_attribute_keys(const std::string& file, std::size_t max_images) {
  std::vector<std::string> keys;
  const std::string list = kList;
  // A key counts as payload if it is the list itself, an item "[n]" with n from 1 to max_images,
  // or starts with that item followed by "/" (its qualifiers). rfind(prefix, 0) == 0 is a
  // starts-with test. With max_images 3, "...clutList[2]/xml:lang" is dropped while
  // "...clutList[4]" stays. "...clutList[10]" also stays, because it neither equals "[1]" nor
  // starts with "[1]/".
  for (const std::string& key : test::exiv2_keys(file)) {
    bool payload = key == list;
    for (std::size_t n = 1; n <= max_images; ++n) {
      const std::string item = list + "[" + std::to_string(n) + "]";
      payload = payload || key == item || key.rfind(item + "/", 0) == 0;
    }
    if (!payload) keys.push_back(key);
  }
  // Sorted and made unique, so the equality checks against keys_of expect the readers' attributes
  // to iterate in sorted key order with each key once.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::vector<std::string> keys_of(const XmpAttributes& attributes) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : attributes) keys.push_back(key);
  return keys;
}

// A missing key yields the text "<absent>" instead of a null dereference, so a failed comparison
// prints which value was missing.
std::string text_of(const XmpAttributes& attributes, const std::string& key) {
  const Exiv2::Value* value = attributes.find(key);
  return value ? value->toString() : std::string("<absent>");
}

class LutFiles : public ::testing::Test {
 protected:
  // Each test starts in an empty folder with an empty "cache" subfolder and three LUT images.
  // pngs_ holds them in the order identity, affine, swap; the tests index them by that order.
  void SetUp() override {
    dir_ = test::fresh_directory("lut-files");
    cache_ = dir_ + "/cache";
    fs::create_directories(cache_);
    for (auto [name, shape] : {std::pair{"identity", test::LutShape::identity},
                               std::pair{"affine", test::LutShape::affine}, std::pair{"swap", test::LutShape::swap}}) {
      const std::string png = dir_ + "/" + name + ".png";
      test::make_lut_png(png, 2, shape);
      pngs_.push_back(png);
    }
  }

  // A non-empty values object replaces the defaults entirely, not member by member.
  // AttributeReadings relies on this to write a file with no nsid and no nscaption.
  std::string film_file(const std::string& name, std::vector<std::string> images, bool qualified = true,
                        json values = json::object()) {
    // The "&" in the caption must survive the XMP round trip unchanged, as the caption check below
    // shows.
    if (values.empty()) values = {{"nsid", "kodak-5219"}, {"nscaption", "Vision3 & 500T"}, {"nsrevision", 3}};
    const std::string path = dir_ + "/" + name;
    test::make_xmp({{"path", path}, {"values", values}, {"images", images}, {"qualified", qualified}});
    return path;
  }

  // A camera file keeps its values under "clutAttributes" and holds exactly one image, pngs_[1].
  // For that reason its expected keys are computed with max_images 1.
  std::string camera_file(const std::string& name, bool qualified = true) {
    const std::string path = dir_ + "/" + name;
    test::make_xmp({{"path", path},
                    {"attributes", "clutAttributes"},
                    {"values", {{"nsid", "sony-slog3"}, {"nsvendor", "sony"}, {"nsmodel", "fx3"}}},
                    {"images", {pngs_[1]}},
                    {"qualified", qualified}});
    return path;
  }

  std::string dir_;
  std::string cache_;
  std::vector<std::string> pngs_;
};

TEST_F(LutFiles, AttributesAndImagesOfBothListForms) {
  for (const bool qualified : {true, false}) {
    SCOPED_TRACE(qualified ? "items with language qualifiers" : "plain items");
    // Each pass writes its own file name, so the second pass does not overwrite the first pass's
    // file.
    const std::string film = film_file(qualified ? "q.xmp" : "p.xmp", pngs_, qualified);
    const auto record = load_mlut_xmp(film);
    ASSERT_TRUE(record) << record.error().message();
    // Three images are consumed, so only list items 1 to 3 and their qualifiers are left out of
    // the attributes.
    EXPECT_EQ(keys_of(record->attributes), expected_attribute_keys(film, 3));
    ASSERT_EQ(record->luts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(record->luts[i], test::read_bytes(pngs_[i])) << i;
    EXPECT_EQ(text_of(record->attributes, std::string(kMLutAttributePrefix) + "nscaption"), "Vision3 & 500T");
    EXPECT_EQ(record->profile_name(), "kodak-5219");

    const std::string camera = camera_file(qualified ? "cq.xmp" : "cp.xmp", qualified);
    // The camera reader is called here with an empty cache folder argument, unlike the cache tests
    // below.
    const auto clut = load_clut_xmp(camera, "");
    ASSERT_TRUE(clut) << clut.error().message();
    EXPECT_EQ(keys_of(clut->attributes), expected_attribute_keys(camera, 1));
    EXPECT_EQ(clut->lut, test::read_bytes(pngs_[1]));
    // Camera attribute keys keep their full exiv2 path. The film check above builds its key from
    // kMLutAttributePrefix instead.
    EXPECT_EQ(text_of(clut->attributes, "Xmp.Tessaran.clutAttributes.undo[1]/rdf:nsvendor"), "sony");
  }
}

TEST_F(LutFiles, AFourthItemIsAnAttribute) {
  // The reader takes no more than three images. A fourth item stays behind as an ordinary
  // attribute under the key "[4]".
  const std::string film = film_file("four.xmp", {pngs_[0], pngs_[1], pngs_[2], pngs_[0]});
  const auto record = load_mlut_xmp(film);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->luts.size(), 3u);
  EXPECT_TRUE(record->attributes.find(std::string(kList) + "[4]"));
  EXPECT_EQ(keys_of(record->attributes), expected_attribute_keys(film, 3));
}

TEST_F(LutFiles, AttributeReadings) {
  const auto with = load_mlut_xmp(film_file("with.xmp", pngs_, true,
                                            {{"nsexpandBlendingMode", 3}, {"nsexpandImpact", 0.4}, {"nscaption", "C"}}));
  ASSERT_TRUE(with);
  EXPECT_EQ(with->expand_blending_mode(), 3);
  EXPECT_FLOAT_EQ(with->expand_impact(), 0.4f);
  // Without nsid, profile_name falls back to nscaption. With nsid present, as in the first test,
  // nsid wins over the caption.
  EXPECT_EQ(with->profile_name(), "C");
  EXPECT_EQ(with->get_attribute("nscaption")->toString(), "C");
  EXPECT_EQ(with->get_attribute("nsid"), nullptr);
  // Neither nsid nor nscaption is given, so the name comes from the file name "abc.def.xmp". Only
  // the last extension is cut off, giving "abc.def".
  const auto without = load_mlut_xmp(film_file("abc.def.xmp", pngs_, true, {{"nsrevision", 1}}));
  ASSERT_TRUE(without);
  // Absent attributes read as blending mode 0 and impact 1.0.
  EXPECT_EQ(without->expand_blending_mode(), 0);
  EXPECT_FLOAT_EQ(without->expand_impact(), 1.0f);
  EXPECT_EQ(without->profile_name(), "abc.def");
}

TEST_F(LutFiles, TheSecondReadComesFromTheCache) {
  const std::string film = film_file("cached.xmp", pngs_);
  const auto first = load_mlut_xmp(film, cache_);
  ASSERT_TRUE(first) << first.error().message();
  // The cache stem is the decimal FNV-1a hash of the LUT file's path text, so the same file
  // reached by a different path text gets a different cache.
  const std::string stem = cache_ + "/mlut_" + std::to_string(fnv1a_64(film));
  EXPECT_EQ(mlut_cache_name(*first), stem);
  // Compact JSON with its members in sorted order, every attribute with its Exiv2 type number.
  const std::string meta_text = test::read_text(stem + ".meta");
  const json meta = json::parse(meta_text);
  EXPECT_EQ(meta.dump(), meta_text);
  EXPECT_EQ(meta.at("lut_count"), 3);
  // The "meta" array holds one entry per attribute the first read kept, each with its key, type
  // number and value text.
  EXPECT_EQ(meta.at("meta").size(), first->attributes.size());
  for (const json& entry : meta.at("meta")) {
    EXPECT_EQ(entry.at("type_id"), static_cast<int>(first->attributes.find(entry.at("key"))->typeId()));
    EXPECT_EQ(entry.at("value"), first->attributes.find(entry.at("key"))->toString());
  }
  // Each cached image file, .clut0 to .clut2, holds exactly the bytes of the corresponding source
  // PNG.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(test::read_bytes(stem + ".clut" + std::to_string(i)), test::read_bytes(pngs_[i]));

  // Once the source is gone, the second load can only succeed from the cache files. It must
  // therefore accept a cache even when its source file is missing.
  fs::remove(film);
  const auto second = load_mlut_xmp(film, cache_ + "/");  // a trailing "/" names the same files
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(keys_of(second->attributes), keys_of(first->attributes));
  EXPECT_EQ(second->luts, first->luts);
  // The values match as text, but their Exiv2 types do not survive the cache.
  for (const auto& [key, value] : first->attributes) {
    EXPECT_EQ(text_of(second->attributes, key), value->toString()) << key;
    EXPECT_EQ(second->attributes.find(key)->typeId(), Exiv2::xmpText) << "cached values come back as text";
  }

  const std::string camera = camera_file("cached-camera.xmp");
  const auto clut = load_clut_xmp(camera, cache_);
  ASSERT_TRUE(clut);
  // Camera caches use the prefix "clut_" instead of "mlut_"; meta_path and clut_path report where
  // the files were written.
  EXPECT_EQ(meta_path(*clut), cache_ + "/clut_" + std::to_string(fnv1a_64(camera)) + ".meta");
  EXPECT_EQ(test::read_bytes(clut_path(*clut)), test::read_bytes(pngs_[1]));
  fs::remove(camera);
  const auto again = load_clut_xmp(camera, cache_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->lut, clut->lut);
  EXPECT_EQ(keys_of(again->attributes), keys_of(clut->attributes));
}

TEST_F(LutFiles, StaleOrDamagedCachesAreReadAgain) {
  struct Case {
    const char* name;
    // Each damage receives the LUT file's path and the cache stem that the first load wrote.
    std::function<void(const std::string& film, const std::string& stem)> damage;
  };
  const Case cases[] = {
      {"changed LUT file",
       [&](const std::string& film, const std::string&) {
         // Rewrites the same file name with a different nsid but the same images.
         film_file(fs::path(film).filename(), pngs_, true, {{"nsid", "changed"}});
         // Moving the modification time five seconds ahead keeps a rewrite within the same clock
         // tick from leaving the old time in place.
         fs::last_write_time(film, fs::last_write_time(film) + std::chrono::seconds(5));
       }},
      {"unparsable .meta", [](const std::string&, const std::string& stem) { test::write_text(stem + ".meta", "{\"me"); }},
      {".meta without its stamp",
       [](const std::string&, const std::string& stem) {
         json meta = json::parse(test::read_text(stem + ".meta"));
         // Drops the "source" member from an otherwise valid .meta.
         meta.erase("source");
         test::write_text(stem + ".meta", meta.dump());
       }},
      {"truncated image file",
       [](const std::string&, const std::string& stem) { fs::resize_file(stem + ".clut1", 10); }},
      {"missing image file", [](const std::string&, const std::string& stem) { fs::remove(stem + ".clut2"); }},
      // Sizes and counts that are not whole non-negative numbers (a float beyond any integer
      // converted out of range before).
      {"image size beyond any integer",
       [](const std::string&, const std::string& stem) {
         json meta = json::parse(test::read_text(stem + ".meta"));
         meta["clut_sizes"][0] = 1.2e105;
         test::write_text(stem + ".meta", meta.dump());
       }},
      {"negative image size",
       [](const std::string&, const std::string& stem) {
         json meta = json::parse(test::read_text(stem + ".meta"));
         meta["clut_sizes"][1] = -5;
         test::write_text(stem + ".meta", meta.dump());
       }},
      {"fractional image count",
       [](const std::string&, const std::string& stem) {
         json meta = json::parse(test::read_text(stem + ".meta"));
         // The value 3.0 equals the real count, but it is stored as a float and is still refused.
         meta["lut_count"] = 3.0;
         test::write_text(stem + ".meta", meta.dump());
       }},
  };
  // A distinct file name per case also gives each case its own cache stem, since the stem hashes
  // the path.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string film = film_file("stale" + std::to_string(n++) + ".xmp", pngs_);
    const auto first = load_mlut_xmp(film, cache_);
    ASSERT_TRUE(first);
    const std::string stem = mlut_cache_name(*first);
    c.damage(film, stem);
    // The log is watched only after the damage, so it captures only the second load's messages.
    test::LogWatch log;
    const auto second = load_mlut_xmp(film, cache_);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_NE(log.text().find("LUT cache " + stem + ".meta is not used"), std::string::npos) << log.text();
    // Every case keeps the same images, so the LUT bytes match the first read even in the
    // changed-file case.
    EXPECT_EQ(second->luts, first->luts);
    if (std::string(c.name) == "changed LUT file") {
      EXPECT_EQ(second->profile_name(), "changed");
    }
    // Written anew and whole.
    EXPECT_EQ(json::parse(test::read_text(stem + ".meta")).at("lut_count"), 3);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(test::read_bytes(stem + ".clut" + std::to_string(i)), test::read_bytes(pngs_[i]));
    }
  }
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(cache_)) {
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST_F(LutFiles, FailuresAndTheirCodes) {
  test::write_text(dir_ + "/garbage.xmp", "this is not an XMP packet <<<");
  test::write_text(dir_ + "/empty.xmp", "");
  // A packet written with an empty image list.
  const std::string no_images = film_file("no-images.xmp", {});
  // Exiv2 takes a text starting with "type=" for a type name and throws for an unknown one; the
  // reader used to let that exception out of the parse (found by fuzzing).
  const std::string type_text = film_file("type-text.xmp", pngs_, true, {{"nsid", "x"}, {"nscaption", "type=Bogus"}});
  struct Case {
    std::string path;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {dir_ + "/missing.xmp", 602, "xmp file " },
      {dir_ + "/garbage.xmp", 604, "could not be parsed"},
      {dir_ + "/empty.xmp", 604, "holds no LUT image"},
      {no_images, 604, "holds no LUT image"},
      {type_text, 604, "could not be parsed"},
      {dir_, 602, "could not be opened or found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto film = load_mlut_xmp(c.path, cache_);
    ASSERT_FALSE(film);
    EXPECT_EQ(film.error().value(), c.code);
    // Every film reader failure message begins with this fixed prefix.
    EXPECT_EQ(film.error().message().rfind("Tessaran error: mlut xmp file ", 0), 0u) << film.error().message();
    EXPECT_NE(film.error().message().find(c.text), std::string::npos) << film.error().message();
    const auto camera = load_clut_xmp(c.path, cache_);
    ASSERT_FALSE(camera);
    EXPECT_EQ(camera.error().value(), c.code);
  }
  EXPECT_TRUE(fs::is_empty(cache_)) << "nothing is cached for a file that could not be read";
}

}  // namespace
}  // namespace tessaran::platform
