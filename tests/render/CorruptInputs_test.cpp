// Damaged files and odd images from outside, through the test host: every kind of input the
// plug-in reads (profile catalogues, LUT images, its program cache, preset lists, the host's
// frames) spoiled in the ways disks, crashes, upgrades and upstream nodes spoil them. Each case
// must give a logged error and an output frame, never a crash or a hang; every case runs under a
// time limit that fails the suite instead of hanging it. The damaged files are made at test time
// with the real tools (sqlite3, ImageMagick, python3, truncation).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"
#include "tools/ofxhost/ImageFile.h"

namespace render_test {
namespace {

using nlohmann::json;
using ofxhost::FloatImage;
using tessaran::test::LutShape;
using tessaran::test::quote;
using tessaran::test::run_command;

constexpr std::chrono::seconds kLimit{300};

std::vector<std::uint8_t> read_file(const fs::path& path) { return tessaran::test::read_bytes(path.string()); }

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Reproducible noise: the same damage every run.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Both logs from the moment the watch is made.
class BothLogs {
 public:
  BothLogs() : plugin_start_(plugin_log().size()), ofx_start_(ofx_log().size()) {}
  std::string text() const { return plugin_log().substr(plugin_start_) + ofx_log().substr(ofx_start_); }

 private:
  std::size_t plugin_start_, ofx_start_;
};

// A frame that is a frame: the render succeeded and every value the plug-in wrote is finite
// (the harness fills the output with -7 first, so an unwritten frame shows too).
void expect_output_frame(const Rendered& out) {
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
  EXPECT_NE(out.image.pixels[0], -7.0f) << "the output was never written";
}

// Colours within [0, 1], opaque: what the profile stages take without clipping.
FloatImage opaque_ramp() {
  FloatImage image = ramp_frame(48, 20);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 1.0f;
  return image;
}

// ---- profile catalogues and their LUT files (full edition) ------------------------------------

// The test's own copy of the full edition with a store of its own: the print-film list is one
// per module and keeps the entries it has read, and the spoiled stores stay with the test.
ofxhost::Plugin& full_copy() { return *test_store("corrupt_inputs_full").plugin; }
std::string copy_container() { return test_store("corrupt_inputs_full").container; }

json catalogue_row(const std::string& id, const std::string& local_path) {
  return {{"id", id},          {"caption", "Caption of " + id},
          {"revision", 1},     {"db_version", 1101},
          {"is_published", 1}, {"record", tessaran::test::film_record(id, 1, local_path)}};
}

// A LUT file of the container holding the given images as its tables.
void make_lut_file(const std::string& local_path, const std::vector<std::string>& images) {
  fs::create_directories(fs::path(copy_container() + local_path).parent_path());
  tessaran::test::make_xmp({{"path", copy_container() + local_path}, {"images", images}});
}

// Film and print catalogues with one profile each, whose LUT files hold the given tables. The
// profile cache keeps what it built from a file until the fetcher has run, so a test that needs
// its own file read names it by a stem of its own.
void make_stores(const std::vector<std::string>& images, const std::string& stem = "corpus") {
  fs::remove_all(copy_container() + "/LUTs");
  for (const char* kind : {"film", "print"}) {
    const std::string id = std::string("corpus-") + kind;
    const std::string local_path = std::string("/LUTs/") + kind + "/" + stem + "-" + kind + ".xmp";
    make_lut_file(local_path, images);
    const std::string db = copy_container() + "/" + kind + "_profiles_1_4.db";
    fs::remove_all(db);
    tessaran::test::make_catalogue({{"db", db}, {"kind", "film"}, {"profiles", {catalogue_row(id, local_path)}}});
  }
  std::vector<std::pair<std::string, std::string>> films{{"update_profiles", "Update Profiles"},
                                                         {"corpus-film", "Caption of corpus-film"}};
  set_choice_entries("profileList", films);
  set_choice_entries("printProfileList", {{"linear", "Linear"},
                                          {"cineon:film-log", "Cineon Film Log"},
                                          {"corpus-print", "Caption of corpus-print"},
                                          {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper"}});
}

std::vector<std::string> good_tables() {
  const std::string dir = tessaran::test::fresh_directory("corpus-good-tables");
  std::vector<std::string> pngs;
  for (LutShape shape : {LutShape::identity, LutShape::affine, LutShape::identity}) {
    pngs.push_back(dir + "/" + std::to_string(pngs.size()) + ".png");
    tessaran::test::make_lut_png(pngs.back(), 4, shape);
  }
  return pngs;
}

// A fresh instance with only the film profile and print stages on, each on the stored profile
// when its list offers it; renders one frame.
Rendered render_with_stored_profiles() {
  auto instance = make_instance(full_copy());
  EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  // The download buttons read the stores again (the fetcher itself is not installed).
  EXPECT_EQ(instance->press("filmDownloadButton"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("profileEnabled", "true"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("printCorrectionEnabled", "true"), kOfxStatOK);
  const auto films = str_choice_values(*instance, "profileList");
  if (std::find(films.begin(), films.end(), "corpus-film") != films.end()) {
    EXPECT_EQ(choose(*instance, "profileList", "corpus-film"), kOfxStatOK);
  }
  const auto prints = str_choice_values(*instance, "printProfileList");
  if (std::find(prints.begin(), prints.end(), "corpus-print") != prints.end()) {
    EXPECT_EQ(choose(*instance, "printProfileList", "corpus-print"), kOfxStatOK);
  }
  return render(*instance, opaque_ramp(), false);
}

struct StoreCase {
  const char* name;
  std::function<void(const std::string& db)> spoil;  // applied to the film and the print catalogue
  const char* log_text;
  bool names_the_stores;  // the line names each damaged catalogue
};

TEST(CorruptInputs, ProfileCatalogues) {
  const StoreCase cases[] = {
      {"truncated",
       [](const std::string& db) {
         // Half its pages gone, as after a full disk or a copy cut short.
         fs::resize_file(db, fs::file_size(db) / 2);
       },
       "database disk image is malformed", true},
      {"noise", [](const std::string& db) { write_file(db, noise(8192, 20)); }, "file is not a database", true},
      {"empty file", [](const std::string& db) { write_file(db, {}); }, "no such table", true},
      {"other schema",
       [](const std::string& db) {
         fs::remove_all(db);
         ASSERT_EQ(run_command("sqlite3 " + quote(db) + " " +
                               quote("CREATE TABLE profiles (name TEXT, payload BLOB); "
                                     "INSERT INTO profiles VALUES ('corpus', x'00ff');")),
                   0);
       },
       "no such column", true},
      {"record no MessagePack",
       [](const std::string& db) {
         ASSERT_EQ(run_command("sqlite3 " + quote(db) + " " + quote("UPDATE profiles SET data = x'c1c1c1';")), 0);
       },
       "MessagePack", true},
      // Rows no fetcher writes are not offered: the store counts as empty.
      {"text in number columns",
       [](const std::string& db) {
         ASSERT_EQ(run_command("sqlite3 " + quote(db) + " " +
                               quote("UPDATE profiles SET revision = 'one', db_version = 'new', "
                                     "is_published = 'yes', updated_at = -1e308;")),
                   0);
       },
       "Profiles db is empty", false},
      {"a folder in its place",
       [](const std::string& db) {
         fs::remove_all(db);
         fs::create_directories(db + "/x");
       },
       "Profiles db is empty", false},
  };
  const std::vector<std::string> tables = good_tables();
  for (const auto& c : cases) {
    within(kLimit, c.name, [&] {
      SCOPED_TRACE(c.name);
      make_stores(tables);
      for (const char* kind : {"film", "print"}) c.spoil(copy_container() + "/" + kind + "_profiles_1_4.db");
      const BothLogs log;
      expect_output_frame(render_with_stored_profiles());
      const std::string text = log.text();
      EXPECT_NE(text.find(c.log_text), std::string::npos) << text;
      if (c.names_the_stores) {
        for (const char* db : {"film_profiles_1_4.db", "print_profiles_1_4.db"}) {
          EXPECT_NE(text.find(db), std::string::npos) << db;
        }
      }
    });
  }
}

// LUT images a catalogue entry points at that cannot be tables: each is refused with its
// reason and the frame goes through the stage unchanged.
TEST(CorruptInputs, LutImages) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const std::string& dir)> tables;
    const char* log_text;
  };
  const auto convert = [](const std::string& dir, const std::string& size, const std::string& name) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(run_command("convert -size " + size + " xc:gray50 -depth 16 " + quote("PNG48:" + path)), 0);
    return path;
  };
  const auto with_normal = [](const std::string& normal) {
    std::vector<std::string> t = good_tables();
    t[1] = normal;
    return t;
  };
  const Case cases[] = {
      {"not square", [&](const std::string& d) { return with_normal(convert(d, "64x32", "a.png")); }, "64 x 32 texels"},
      {"side no cube", [&](const std::string& d) { return with_normal(convert(d, "60x60", "a.png")); },
       "60 x 60 texels"},
      {"one texel", [&](const std::string& d) { return with_normal(convert(d, "1x1", "a.png")); }, "1 x 1 texels"},
      {"no image",
       [&](const std::string& d) {
         write_file(d + "/a.png", noise(3000, 7));
         return with_normal(d + "/a.png");
       },
       "could not be decoded"},
      {"two tables",
       [&](const std::string&) {
         std::vector<std::string> t = good_tables();
         t.pop_back();
         return t;
       },
       "has 2 LUT images, 3 needed"},
  };
  for (const auto& c : cases) {
    within(kLimit, c.name, [&] {
      SCOPED_TRACE(c.name);
      make_stores(c.tables(tessaran::test::fresh_directory("corpus-bad-tables")));
      const BothLogs log;
      const Rendered out = render_with_stored_profiles();
      expect_output_frame(out);
      const std::string text = log.text();
      EXPECT_NE(text.find(c.log_text), std::string::npos) << text;
    });
  }
}

// How often `text` holds `part`.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Float tables holding NaN, infinities and values no half float holds: the values get the
// tables' rule (non-finite to 0, clamped to +-32), the frame stays finite, and each LUT file
// says once how many values it had to change, however many frames use it.
TEST(CorruptInputs, PoisonedFloatTables) {
  within(kLimit, "poisoned tables", [&] {
    const std::string dir = tessaran::test::fresh_directory("corpus-poisoned-tables");
    std::vector<std::string> tables;
    for (int i = 0; i < 3; ++i) {
      tables.push_back(dir + "/" + std::to_string(i) + ".tif");
      tessaran::test::make_float_tiff(
          {{"path", tables.back()}, {"tiles", 4}, {"poison", {"nan", "inf", "-inf", "-5", "1e30"}}, {"every", 3}});
    }
    make_stores(tables, "poisoned");
    const BothLogs log;
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      expect_output_frame(render_with_stored_profiles());
    }
    const std::string text = log.text();
    // 4096 texels, every third poisoned: 1366 values, of which NaN, both infinities and 1e30
    // change (4 of every 5), in each of the three tables.
    for (const char* kind : {"film", "print"}) {
      const std::string file = copy_container() + "/LUTs/" + kind + "/poisoned-" + kind + ".xmp";
      EXPECT_EQ(occurrences(text, "LUT file " + file + ": 3279 table values were NaN, infinite or beyond +-32"), 1u)
          << text;
    }
  });
}

// What one LUT file may cost: a file larger than any LUT file, or tables that would take more
// memory than one profile may, is refused from its size or its images' headers alone, with the
// reason, once; the frame goes through the stage. Once the file changes it is read again.
TEST(CorruptInputs, OversizedLutFiles) {
  struct Case {
    const char* name;
    std::function<void(const std::string& film, const std::string& dir)> make;
    std::string log_text;
  };
  const Case cases[] = {
      {"larger than a LUT file",
       [](const std::string& film, const std::string&) {
         // Sparse: 65 MiB that cost no disk space.
         std::ofstream(film, std::ios::trunc) << "<x:xmpmeta";
         fs::resize_file(film, (std::uintmax_t{65} << 20));
       },
       "refused: it is 68157440 bytes, more than the 67108864 bytes a LUT file may have"},
      {"256-step tables",
       [](const std::string& film, const std::string& dir) {
         // 4096 x 4096 texels of one grey: a few kilobytes of PNG.
         const std::string png = dir + "/big.png";
         ASSERT_EQ(run_command("convert -size 4096x4096 xc:gray50 -depth 16 " + quote("PNG48:" + png)), 0);
         tessaran::test::make_xmp({{"path", film}, {"images", {png, png, png}}});
         EXPECT_LT(fs::file_size(film), 1u << 20);
       },
       "its LUT images need 768 MiB of colour tables, more than the 64 MiB one LUT file may take"},
  };
  const std::vector<std::string> good = good_tables();
  for (const auto& c : cases) {
    within(kLimit, c.name, [&] {
      SCOPED_TRACE(c.name);
      const std::string stem = "oversized" + std::to_string(&c - cases);
      make_stores(good, stem);
      const std::string film = copy_container() + "/LUTs/film/" + stem + "-film.xmp";
      c.make(film, tessaran::test::fresh_directory("corpus-oversized"));
      const BothLogs log;
      for (int frame = 0; frame < 3; ++frame) expect_output_frame(render_with_stored_profiles());
      const std::string text = log.text();
      EXPECT_EQ(occurrences(text, c.log_text), 1u) << text;

      // The fetcher puts a good file in its place: the next frame reads it.
      make_lut_file("/LUTs/film/" + stem + "-film.xmp", good);
      const BothLogs again;
      expect_output_frame(render_with_stored_profiles());
      EXPECT_NE(again.text().find("Film Profile Cache load: "), std::string::npos) << again.text();
      EXPECT_EQ(again.text().find(c.log_text), std::string::npos) << again.text();
    });
  }
}

// ---- the program cache (a fresh process reads it) ---------------------------------------------

struct ProgramRun {
  int status = -1;
  std::string output;
};

// The host program on the shipped bundle with a user folder and logs of its own, under a time
// limit that fails (status 124) instead of hanging. PoCL's own compile cache is switched off:
// with it on, the plug-in leaves program binaries to it and writes none of its own.
ProgramRun render_in_new_process(const fs::path& root, const fs::path& input, const fs::path& output) {
  const std::string command = "env POCL_KERNEL_CACHE=0 TESSARAN_USER_LOCAL=" + quote((root / "user").string()) +
                              " TESSARAN_LOGFILE=" + quote((root / "plugin.log").string()) +
                              " OFX_PLUGIN_LOGFILE=" + quote((root / "ofx.log").string()) + " timeout -k 10 " +
                              std::to_string(kLimit.count()) + " " + quote(TESSARAN_OFXHOST) + " render " +
                              quote(bundle_path()) + " --host-memory --set grainEnabled=false --input " +
                              quote(input.string()) + " --output " + quote(output.string()) + " 2>&1";
  ProgramRun run;
  run.status = run_command(command, &run.output);
  return run;
}

// Files of the program cache below a user folder (what the plug-in wrote, by their header).
std::vector<fs::path> cached_programs(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().parent_path().filename() != "opencl_cache") continue;
    const auto bytes = read_file(entry.path());
    if (bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 8) == "TSRNCLB1") files.push_back(entry.path());
  }
  return files;
}

TEST(CorruptInputs, ProgramCacheFiles) {
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> spoil;
    const char* reason;  // as logged
  };
  // The header: magic, version, reserved, payload length, payload hash, source hash, then the
  // device name and the driver version as (length, text).
  constexpr std::size_t kDeviceName = 8 + 4 + 4 + 8 + 8 + 8;
  const Case cases[] = {
      {"noise", [](std::vector<std::uint8_t> b) { return noise(b.size(), 3); }, "damaged header"},
      {"truncated",
       [](std::vector<std::uint8_t> b) {
         b.resize(b.size() / 2);
         return b;
       },
       "payload length does not match the file"},
      {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }, "empty file"},
      {"payload byte flipped",
       [](std::vector<std::uint8_t> b) {
         b.back() ^= 0x5a;
         return b;
       },
       "payload hash does not match"},
      {"another driver",
       [](std::vector<std::uint8_t> b) {
         // A driver upgrade: the same binary recorded under another driver version.
         const std::size_t device = b[kDeviceName] | b[kDeviceName + 1] << 8 | b[kDeviceName + 2] << 16;
         b.at(kDeviceName + 4 + device + 4) ^= 0x01;
         return b;
       },
       "stale binary"},
  };
  const fs::path root = tessaran::test::fresh_directory("corpus-program-cache");
  const FloatImage source = ramp_frame(64, 48);
  ofxhost::write_image((root / "in.tif").string(), source);

  const ProgramRun clean = render_in_new_process(root, root / "in.tif", root / "clean.tif");
  ASSERT_EQ(clean.status, 0) << clean.output;
  const std::vector<fs::path> programs = cached_programs(root);
  ASSERT_FALSE(programs.empty()) << "the first run writes the program cache";
  std::vector<std::vector<std::uint8_t>> good;
  for (const auto& p : programs) good.push_back(read_file(p));
  const FloatImage expected = ofxhost::read_image((root / "clean.tif").string());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < programs.size(); ++i) write_file(programs[i], c.spoil(good[i]));
    fs::remove(root / "plugin.log");
    fs::remove(root / "out.tif");
    const ProgramRun run = render_in_new_process(root, root / "in.tif", root / "out.tif");
    ASSERT_NE(run.status, 124) << "the host hangs";
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string log = tessaran::test::read_text((root / "plugin.log").string());
    for (const auto& p : programs) {
      EXPECT_NE(log.find("OpenCL program cache: " + p.string() + ": " + c.reason), std::string::npos) << log;
    }
    EXPECT_EQ(cached_programs(root).size(), programs.size()) << "built from source and written again";
    const FloatImage out = ofxhost::read_image((root / "out.tif").string());
    ASSERT_EQ(out.pixels.size(), expected.pixels.size());
    EXPECT_LT(max_colour_difference(out, expected), 1e-6f) << "the program built again renders as the cached one";
  }
}

// ---- preset lists (shipped edition) ------------------------------------------------------------

// The grain list of a bundle copy with its first preset rewritten by `edit` (python3 on the
// parsed list; Python writes non-finite numbers as NaN and Infinity, which the reader accepts).
void edit_first_grain_preset(const std::string& bundle, const std::string& edit) {
  const std::string list = bundle + "/Contents/Resources/profiles/grain/index_film.json";
  const std::string script =
      "import json, sys\n"
      "path = sys.argv[1]\n"
      "data = json.load(open(path))\n"
      "p = data['film']['profiles'][0]['profile']\n" +
      edit +
      "\n"
      "json.dump(data, open(path, 'w'), indent=1)\n";
  const std::string script_path = bundle + "/../edit.py";
  tessaran::test::write_text(script_path, script);
  ASSERT_EQ(run_command("/usr/bin/python3 " + quote(script_path) + " " + quote(list)), 0);
}

TEST(CorruptInputs, PresetLists) {
  struct Case {
    const char* name;
    std::function<void(const std::string& bundle)> spoil;
    const char* log_text;
    bool others_kept;  // the damage is inside one preset: the rest of the list stays
  };
  const std::string list = "/Contents/Resources/profiles/grain/index_film.json";
  const Case cases[] = {
      {"NaN ranges",
       [](const std::string& b) {
         edit_first_grain_preset(b,
                                 "for k in ('amount', 'scale', 'color'):\n"
                                 "    p[k] = {'value': float('nan'), 'min': float('nan'), 'max': float('nan')}");
       },
       "is not a finite number", true},
      {"infinite sizes",
       [](const std::string& b) {
         edit_first_grain_preset(b,
                                 "p['canvas_size']['width'] = float('inf')\n"
                                 "p['cluster_size'] = float('-inf')");
       },
       "canvas_size.width must be above 0", true},
      {"huge numbers",
       [](const std::string& b) {
         // Beyond float: the reader narrows them to infinities.
         edit_first_grain_preset(b, "p['amount']['value'] = 1e300\np['rotation'] = -1e300");
       },
       "is not a finite number", true},
      {"wrong types",
       [](const std::string& b) { edit_first_grain_preset(b, "p['amount'] = 'twelve'\np['canvas_size'] = [1, 2]"); },
       "could not be read completely", false},
      {"noise", [&](const std::string& b) { write_file(b + list, noise(2000, 11)); }, "could not be read completely",
       false},
      {"truncated", [&](const std::string& b) { fs::resize_file(b + list, fs::file_size(b + list) / 3); },
       "could not be read completely", false},
  };
  const FloatImage grey = flat_frame(96, 64, 0.45f);
  for (const auto& c : cases) {
    within(kLimit, c.name, [&] {
      SCOPED_TRACE(c.name);
      const std::string bundle = copy_bundle(std::string("corpus_presets_") + std::to_string(&c - cases));
      c.spoil(bundle);
      const BothLogs log;
      auto instance = make_instance(plugin_at(bundle));
      const auto offered = str_choice_values(*instance, "grainProfileSelector");
      // The damaged preset is never offered, "Custom" always is.
      EXPECT_EQ(std::find(offered.begin(), offered.end(), "neg35_iso50"), offered.end())
          << ::testing::PrintToString(offered);
      ASSERT_FALSE(offered.empty());
      EXPECT_EQ(offered.front(), "custom");
      const bool kept = std::find(offered.begin(), offered.end(), "neg8_iso200") != offered.end();
      EXPECT_EQ(kept, c.others_kept) << ::testing::PrintToString(offered);
      // The presets kept still drive the grain.
      if (kept) use_small_canvas(*instance);
      expect_output_frame(render(*instance, grey, false));
      const std::string text = log.text();
      EXPECT_NE(text.find(c.log_text), std::string::npos) << text;
    });
  }
}

// ---- the host's frames -------------------------------------------------------------------------

// Rows of any length (odd byte counts leave every float unaligned) and either direction give the
// packed result and leave the padding alone. NaN and infinite source values are reported and
// the frame is written.
TEST(CorruptInputs, HostImages) {
  struct Case {
    const char* name;
    int source_padding, output_padding;
    bool bottom_up;
    bool opencl;
  };
  const Case layouts[] = {
      {"odd source rows", 3, 0, false, false},
      {"odd output rows", 0, 5, false, false},
      {"odd rows bottom-up", 7, 1, true, false},
      {"odd rows in host buffers", 3, 9, false, true},
  };
  for (const char* bundle : {"shipped", "full"}) {
    SCOPED_TRACE(bundle);
    auto instance = make_instance(plugin_at(bundle == std::string("full") ? full_bundle_path() : bundle_path()));
    // Grain is new in every frame; without it each layout must give the same frame.
    ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
    const FloatImage source = ramp_frame(61, 37);
    const Rendered packed = render(*instance, source, false);
    expect_output_frame(packed);
    for (const auto& c : layouts) {
      within(kLimit, c.name, [&] {
        SCOPED_TRACE(std::string(bundle) + ": " + c.name);
        ofxhost::RenderOptions options;
        options.source_row_padding = c.source_padding;
        options.output_row_padding = c.output_padding;
        options.source_bottom_up = options.output_bottom_up = c.bottom_up;
        const Rendered out = render(*instance, source, c.opencl, options);
        expect_output_frame(out);
        EXPECT_TRUE(instance->last_output_padding_intact());
        if (!c.opencl) {
          EXPECT_EQ(out.image.pixels, packed.image.pixels);
        }
      });
    }

    // Non-finite values from an upstream node: a few, and a whole frame of them.
    FloatImage specks = ramp_frame(61, 37);
    specks.pixel(3, 3)[0] = std::numeric_limits<float>::quiet_NaN();
    specks.pixel(30, 20)[1] = std::numeric_limits<float>::infinity();
    specks.pixel(60, 36)[2] = -std::numeric_limits<float>::infinity();
    FloatImage all_nan(61, 37, std::numeric_limits<float>::quiet_NaN());
    for (const auto& [name, frame, logged] :
         {std::tuple{"specks", &specks, "source holds 3 non-finite values"},
          std::tuple{"every value NaN", &all_nan, "source holds 9028 non-finite values"}}) {
      within(kLimit, name, [&] {
        SCOPED_TRACE(std::string(bundle) + ": " + name);
        const BothLogs log;
        for (bool opencl : {false, true}) {
          const Rendered out = render(*instance, *frame, opencl);
          ASSERT_EQ(out.status, kOfxStatOK);
          EXPECT_NE(out.image.pixels[0], -7.0f) << "the output was never written";
        }
        EXPECT_NE(log.text().find(logged), std::string::npos);
      });
    }
  }
}

}  // namespace
}  // namespace render_test
