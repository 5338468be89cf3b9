// The preset document: layout checked by an independent reader, number text, round trip, and
// the writer's failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/Environment.h"
#include "common/Fnv1a.h"
#include "framework/states/StateJson.h"

namespace {

namespace fs = std::filesystem;
using tessaran::Error;
using tessaran::State;

// Exercises the preset JSON writer and reader. An external script checks the default document's
// layout, string searches pin down how numbers and special floats are written, and a fully
// non-default State must read back equal and rewrite to identical text. Further cases cover the
// seed key and older version-7 documents, a profile resolver that runs on a copy, writer failures
// reported as value 400, whole-file writes that leave no partial or temporary file, rejection of
// malformed input, and zeros written with exponents. The helpers read whole files, make a fresh
// scratch folder per test, and turn a State into text, failing an expectation on error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Anything left from an earlier run is removed before the folder is recreated, so the entry counts
// in later checks see only what the current test made.
fs::path scratch_dir(const std::string& name) {
  const fs::path dir = fs::path(tessaran::temp_directory()) / ("states_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// On a writer error the expectation fails with its message and an empty string is returned, so
// callers can keep comparing text without dereferencing an empty result.
std::string text_of(const State& state) {
  const auto text = tessaran::state_json_text(state);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return text ? *text : std::string();
}

// The default state is written to a real file and passed to check_preset.py. The script's stdout
// and stderr go to a .report file, which is printed only when the exit status is nonzero.
TEST(StateJson, DefaultDocumentHasThePublishedLayoutForAnIndependentReader) {
  const fs::path file = scratch_dir("layout") / "default.tspreset";
  // write_state_file returns an Error that is false on success, so ASSERT_FALSE stops the test if
  // the write failed.
  ASSERT_FALSE(tessaran::write_state_file(tessaran::default_state(), file.string()));
  const std::string command = std::string(TESSARAN_PYTHON3) + " " + TESSARAN_TEST_DATA_DIR + "/check_preset.py " +
                              file.string() + " > " + file.string() + ".report 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << read_file(file.string() + ".report");
}

// Floats are written as the shortest decimal of their widened double, so 0.8f appears as
// 0.800000011920929 and 1e-7f in its long form. Values that are exact in float, such as -0.5 and
// 720, keep short text, and NaN and infinity become bare NaN and Infinity tokens.
TEST(StateJson, NumbersAreWrittenAsTheArchiveFormatsWidenedFloats) {
  State state;
  state.halation_options.hue.value = 0.8f;
  state.vignette_options.exposure.value = -0.5f;
  state.gate_weave.translate_x = 1.0e-7f;
  state.overscan.exposure = std::numeric_limits<float>::quiet_NaN();
  state.film.iso_index = std::numeric_limits<float>::infinity();
  const std::string text = text_of(state);
  EXPECT_NE(text.find("\"value\": 0.800000011920929"), std::string::npos);
  EXPECT_NE(text.find("\"basic_size\": 720.0"), std::string::npos);
  EXPECT_NE(text.find("\"value\": -0.5,"), std::string::npos);
  EXPECT_NE(text.find("\"translate_x\": 1.0000000116860974e-7"), std::string::npos);
  EXPECT_NE(text.find("\"exposure\": NaN"), std::string::npos);
  EXPECT_NE(text.find("\"iso_index\": Infinity"), std::string::npos);
  EXPECT_NE(text.find("\"low\": 0.0010000000474974514"), std::string::npos);
  EXPECT_NE(text.find("\"print_model\": 200,"), std::string::npos);
  // Fields with these names must not appear anywhere in the document.
  EXPECT_EQ(text.find("blur"), std::string::npos);
  EXPECT_EQ(text.find("color_checker"), std::string::npos);
  EXPECT_EQ(text.find("feather"), std::string::npos);
  // The document opens with a top-level state object at a four-space indent and ends on its
  // closing brace, with no trailing newline.
  EXPECT_EQ(text.substr(0, 16), "{\n    \"state\": {");
  EXPECT_EQ(text.back(), '}');
}

// Every field with a JSON form set away from its default.
State non_default_state() {
  State s;
  s.enabled = false;
  s.seed = 90210;
  s.input.enabled = true;
  s.input.precision_half = false;
  s.input.space_active = false;
  s.input.space.type = tessaran::states::TSRN_Camera;
  s.input.space.id = "aces_cct_ap1";
  // The name holds an escaped quote and a non-ASCII character, so string escaping is part of the
  // round trip.
  s.input.space.name = "ACEScct \"AP1\" \u00e9";
  s.input.space.expandable = 1;
  s.input.space.transform_func.is_identity = 0;
  s.input.space.transform_lut.is_identity = 0;
  s.input.camera.enabled = false;
  s.input.camera.profile.id = "arri-alexa";
  s.input.camera.profile.id_hash = tessaran::fnv1a_64("arri-alexa");
  s.input.camera.profile.is_exist = true;
  s.input.camera.profile.normalize = false;
  s.input.camera.profile.local_path = "camera/alexa.tiff";
  s.input.camera.profile.cache_dir_path = "/cache/";
  s.input.camera.profile.storage_dir_path = "/store/";
  s.input.camera.exposure = {false, 0.75f, -2.0f, 2.5f, 8.0f};
  s.input.wb.temperature.value = 12.5f;
  s.input.wb.tint = {-7.0f, -50.0f, 50.0f, -0.8f, 0.8f};
  s.input.ca_reduction.enabled = true;
  s.input.ca_reduction.basic_size = 540.0f;
  s.input.ca_reduction.details.value = 3.0f;
  s.input.developer.enabled = true;
  s.input.developer.color_boost.value = -33.3f;
  s.film.enabled = false;
  s.film.compensate_paper = true;
  s.film.iso_index = -1.25f;
  s.film.compression_enabled = false;
  s.film.compression_impact.value = 42.0f;
  s.film.profile.id = "kodak-vision3-250d";
  s.film.profile.id_hash = 7;
  s.film_compression.enabled = true;
  s.film_compression.white_point.value = 110.0f;
  s.film_compression.range.max = 90.0f;
  s.expand.enabled = false;
  s.expand.auto_enabled = true;
  s.expand.blacks.value = -5.0f;
  s.expand.whites.max = 130.0f;
  s.expand.value = {1, 0.5f};
  s.expand.clipping = {0.01f, 0.02f};
  s.print_options.enabled = false;
  s.print_options.cineon_print_space = true;
  s.print_options.print_media.iso_index = 1.5f;
  s.print_options.print_media.compression_enabled = true;
  s.print_options.print_media.profile.id = "kodak:endura-glossy:paper";
  s.print_options.print_density = 3.5f;
  s.print_options.exposure = 0.3f;
  s.print_options.saturation.value = 80.0f;
  s.print_options.print_film_emulation = true;
  s.print_options.print_model = 201;
  s.print_options.color_head.enabled = true;
  s.print_options.color_head.cyan.value = 12.0f;
  s.print_options.color_head.blending = {3, {50.0f, 0.0f, 100.0f, 0.0f, 1.0f}};
  s.print_options.color_head.preserve_density = true;
  s.print_options.color_head.colors_gang = true;
  s.print_options.toning.enabled = true;
  s.print_options.toning.midtones.value = 40.0f;
  s.grain_options.enabled = false;
  s.grain_options.canvas_size = {4096.0f, 2160.0f};
  s.grain_options.scale.value = 3.0f;
  s.grain_options.amount = {35.0f, 0.0f, 200.0f};
  s.grain_options.color.value = 10.0f;
  s.grain_options.resolution_factor.value = 20.0f;
  s.grain_options.cluster_size = 0.9f;
  s.grain_options.rotation = 0.25f;
  s.grain_options.is_colored = false;
  s.grain_options.is_clustered = false;
  s.grain_options.resolution_type = 1;
  s.grain_options.type = 1;
  s.halation_options.enabled = true;
  s.halation_options.basic_size = 720.0f;
  s.halation_options.mask_view = {true, 0.5f};
  s.halation_options.exposure.high.value = 95.0f;
  s.halation_options.smoothness.value = 20.0f;
  s.halation_options.opacity.value = 10.0f;
  s.bloom_options.enabled = true;
  s.bloom_options.mask_view.mode = true;
  s.bloom_options.edges_mask.edge_width = 6.0f;
  s.bloom_options.edges_mask.details_radius.value = 5.0f;
  s.bloom_options.bloom.thresholds = {70.0f, 10.0f, 90.0f};
  s.bloom_options.bloom.inverse_mask.edge_radius = 16.0f;
  s.bloom_options.impact.value = 99.0f;
  s.vignette_options.enabled = true;
  s.vignette_options.position = {{0.25f, -0.125f}, true};
  s.vignette_options.ratio.value = -20.0f;
  s.film_damage.enabled = true;
  s.film_damage.period = 4;
  s.film_damage.length = 90;
  s.film_damage.period_jitter = false;
  s.film_damage.amount_jitter = false;
  s.film_damage.freeze = true;
  s.film_damage.total_amount.value = 25.0f;
  {
    auto kinds = s.film_damage.damage_types;
    std::swap(kinds[0], kinds[2]);  // scratches, hairs, dust: each keeps its own fixed fields
    // After the swap, index 1 is still hairs and index 2 is dust, so these edits land on different
    // kinds than in the default order.
    kinds[1].enabled = false;
    kinds[1].amount.value = 64.0f;
    kinds[2].chromaticity.value = 5.0f;
    s.film_damage.damage_types = kinds;
  }
  s.film_breath.enabled = true;
  s.film_breath.period = 6;
  s.film_breath.length = 48;
  s.film_breath.contrast.impact.value = 33.0f;
  s.overscan.enabled = true;
  s.overscan.id = "film_gates_super_16mm_166";
  s.overscan.gate_shape_id = "film_gate_neat_Sharp";
  s.overscan.scale.value = 40.0f;
  s.overscan.lens_zoom.value = 80.0f;
  s.overscan.offset_y.value = -12.0f;
  s.overscan.exposure = 0.5f;
  s.overscan.static_gate = false;
  s.overscan.perforation_mode = 2;
  s.overscan.film_orientation = 1;
  s.overscan.flip = true;
  s.gate_weave.enabled = true;
  s.gate_weave.auto_zoom = false;
  s.gate_weave.scale = 1.01f;
  s.gate_weave.translate_y = -0.002f;
  s.gate_weave.angle = 0.001f;
  s.gate_weave.rotate.impact.value = 50.0f;
  s.output.space_active = false;
  s.output.false_colors = {true, true, false};
  s.output.clipping_colors.enabled = true;
  s.output.opacity.value = 75.0f;
  s.export_options.options.resolution = 0;
  s.export_options.enabled.grain = true;
  s.export_options.enabled.film_damage = true;
  s.export_options.enabled.overscan = true;
  s.export_options.enabled.camera_profile = false;
  s.export_options.enabled.developer = false;
  return s;
}

// The whole State is compared first, then record by record, so a failure points at the part that
// differs.
TEST(StateJson, NonDefaultStateReadsBackFieldForField) {
  const State original = non_default_state();
  std::stringstream file;
  ASSERT_FALSE(tessaran::write_state_json(original, file));
  const auto read = tessaran::read_state_json(file);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_TRUE(*read == original);
  EXPECT_EQ(read->input, original.input);
  EXPECT_EQ(read->print_options, original.print_options);
  EXPECT_EQ(read->grain_options, original.grain_options);
  EXPECT_EQ(read->film_damage.damage_types, original.film_damage.damage_types);
  // Overscan equality is tolerant; the fields themselves must match exactly.
  EXPECT_EQ(read->overscan.enabled, original.overscan.enabled);
  EXPECT_EQ(read->overscan.scale, original.overscan.scale);
  EXPECT_EQ(read->overscan.lens_zoom, original.overscan.lens_zoom);
  EXPECT_EQ(read->overscan.offset_y, original.overscan.offset_y);
  EXPECT_EQ(read->overscan.exposure, original.overscan.exposure);
  // Writing the read State again gives the same bytes.
  EXPECT_EQ(text_of(*read), text_of(original));
}

// The instance's seed travels with the State; a document written before the seed existed
// (State version 7, no "seed" key) reads as the one fixed default seed.
TEST(StateJson, TheSeedIsWrittenAndOlderDocumentsReadAsTheDefaultSeed) {
  State state;
  state.seed = 4711;
  state.frame_time = 98765.25;  // the frame being rendered is no setting: never written
  const std::string text = text_of(state);
  const std::size_t at = text.find("\"seed\": 4711");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("98765"), std::string::npos);
  std::istringstream in(text);
  const auto read = tessaran::read_state_json(in);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->seed, 4711);
  EXPECT_EQ(read->frame_time, 0.0);

  // An older document is made by cutting the seed entry, from the comma before it through its
  // value, and changing the first version field with value 8 to 7.
  std::string old = text;
  // Searching backwards from the seed's position finds the comma that ends the previous entry, so
  // erasing from there keeps the JSON well formed.
  const std::size_t comma = old.rfind(',', at);
  old.erase(comma, at + std::string("\"seed\": 4711").size() - comma);
  const std::size_t version = old.find("\"cereal_class_version\": 8");
  ASSERT_NE(version, std::string::npos);
  old.replace(version, std::string("\"cereal_class_version\": 8").size(), "\"cereal_class_version\": 7");
  std::istringstream old_in(old);
  const auto old_read = tessaran::read_state_json(old_in);
  ASSERT_TRUE(old_read.has_value()) << old_read.error().message();
  EXPECT_EQ(old_read->seed, State::kDefaultSeed);
}

// The resolver gets a mutable copy: its edits reach the written text, the caller's State keeps an
// empty storage path, and the error it returns does not make write_state_json fail.
TEST(StateJson, ProfileResolutionWorksOnACopyAndItsErrorDoesNotStopTheWriting) {
  const State state = non_default_state();
  int calls = 0;
  const tessaran::ProfileResolver resolve = [&](State& copy) {
    ++calls;
    copy.film.profile.is_exist = true;
    copy.film.profile.storage_dir_path = "/resolved/";
    return Error(602, "print profile not found");
  };
  std::ostringstream out;
  const Error result = tessaran::write_state_json(state, out, resolve);
  EXPECT_FALSE(result) << result.message();
  EXPECT_EQ(calls, 1);
  // The camera profile's storage path is /store/, so this match can only come from the film
  // profile edited by the resolver.
  EXPECT_NE(out.str().find("\"storage_dir_path\": \"/resolved/\""), std::string::npos);
  EXPECT_EQ(state.film.profile.storage_dir_path, "");
}

// A stream buffer that takes a few bytes and then refuses the rest.
class FailingBuffer : public std::streambuf {
 protected:
  // No put area is ever set, so every character reaches overflow; the first ten are accepted and
  // each later one returns eof, which makes the ostream set badbit.
  int_type overflow(int_type c) override {
    if (taken_ >= 10) return traits_type::eof();
    ++taken_;
    return c;
  }

 private:
  int taken_ = 0;
};

// Three failure routes each report value 400: a stream that stops taking bytes, a resolver that
// throws, and an ofstream that was never opened.
TEST(StateJson, WriterReportsEveryFailureAndWritesNothingOnSerialisationErrors) {
  FailingBuffer buffer;
  std::ostream failing(&buffer);
  Error result = tessaran::write_state_json(tessaran::default_state(), failing);
  EXPECT_EQ(result.value(), 400);

  std::ostringstream out;
  result = tessaran::write_state_json(tessaran::default_state(), out,
                                      [](State&) -> Error { throw std::runtime_error("store exploded"); });
  EXPECT_EQ(result.value(), 400);
  // The exception's text becomes the error message, and the throw comes before any byte is
  // written, so out stays empty.
  EXPECT_EQ(result.message(), "store exploded");
  EXPECT_TRUE(out.str().empty());

  std::ofstream closed;  // never opened
  EXPECT_EQ(tessaran::write_state_json(tessaran::default_state(), closed).value(), 400);
}

// A successful write must hold exactly the text that state_json_text gives, and a failed one must
// leave neither a partial target nor a stray temporary file.
TEST(StateJson, PresetFileIsCompleteOrAbsent) {
  const fs::path dir = scratch_dir("file");
  const fs::path good = dir / "look.tspreset";
  ASSERT_FALSE(tessaran::write_state_file(non_default_state(), good.string()));
  EXPECT_EQ(read_file(good), *tessaran::state_json_text(non_default_state()));

  // The parent folders do not exist, so the write fails and nothing appears at that path.
  const fs::path missing_dir = dir / "no" / "such" / "look.tspreset";
  EXPECT_EQ(tessaran::write_state_file(tessaran::default_state(), missing_dir.string()).value(), 400);
  EXPECT_FALSE(fs::exists(missing_dir));

  // The target is a folder: the rename fails and no temporary file is left behind.
  const fs::path folder = dir / "folder.tspreset";
  fs::create_directories(folder / "inside");
  EXPECT_EQ(tessaran::write_state_file(tessaran::default_state(), folder.string()).value(), 400);
  std::size_t entries = 0;
  // Counts only the direct entries of the scratch folder; a leftover temporary file would raise
  // the count to three.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u);  // look.tspreset and the folder

  // A failed resolution throw leaves an existing preset untouched.
  EXPECT_EQ(tessaran::write_state_file(tessaran::default_state(), good.string(),
                                       [](State&) -> Error { throw std::runtime_error("x"); })
                .value(),
            400);
  EXPECT_EQ(read_file(good), *tessaran::state_json_text(non_default_state()));
}

// Empty input, an empty object, a state that is not an object, a state with only its version, and
// truncated JSON must each fail with value 400 instead of yielding a State.
TEST(StateJson, ReaderRejectsBrokenDocuments) {
  for (const char* text : {"", "{}", "{\"state\": 5}", "{\"state\": {\"cereal_class_version\": 7}}", "[1, 2"}) {
    std::istringstream in(text);
    const auto read = tessaran::read_state_json(in);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().value(), 400) << text;
  }
}

// Numbers whose digits are all zero, with exponents: the full-precision number path of the
// JSON library read "0e222" as 4.5e220.
TEST(StateJson, ZeroWrittenWithAnExponentReadsAsZero) {
  // A hue of 0.123f is written as a distinctive digit string that is checked to occur exactly
  // once, so replacing it edits only that field.
  State state;
  state.halation_options.hue.value = 0.123f;
  const std::string text = text_of(state);
  const std::string written = "0.12300000339746475";
  const std::size_t at = text.find(written);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(text.find(written, at + 1), std::string::npos);
  // Each spelling has only zero digits, with a large, negative or absent exponent; -0E40 reads as
  // negative zero, which still compares equal to 0.0f.
  for (const char* zero : {"0e222", "0.000e300", "-0E40", "0e-400", "0.0"}) {
    std::string edited = text;
    edited.replace(at, written.size(), zero);
    std::istringstream in(edited);
    const auto read = tessaran::read_state_json(in);
    ASSERT_TRUE(read.has_value()) << zero << ": " << read.error().message();
    EXPECT_EQ(read->halation_options.hue.value, 0.0f) << zero;
  }
}

}  // namespace
