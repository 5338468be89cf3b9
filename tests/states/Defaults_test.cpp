// Every default controllable value of the State against the published table, and the value
// functions on their worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/Fnv1a.h"
#include "framework/assets/DamageKinds.h"
#include "framework/states/ChoiceLists.h"
#include "framework/states/State.h"

namespace {

using tessaran::State;
using tessaran::states::RangedTriple;
using tessaran::states::RangedValue;

// One row of the default table. The name is the member path as written, printed with each failed
// expectation so the failing member shows. `get` reaches that member inside a State, and
// `expected` holds the five fields checked below.
struct ValueRow {
  const char* name;
  // Returns a reference, so the check reads the member in place inside the shared default State
  // rather than a copy of it.
  std::function<const RangedValue&(const State&)> get;
  RangedValue expected;
};

// The same row for RangedTriple, which has only value, min and max; there is no output range to
// check.
struct TripleRow {
  const char* name;
  std::function<const RangedTriple&(const State&)> get;
  RangedTriple expected;
};

// Stringises the path for the row name and wraps `s.path` in a lambda. The explicit `-> const
// RangedValue&` matters: without it the lambda would return a copy, and the std::function's
// reference result would then point at a destroyed temporary.
#define VALUE(path, ...) ValueRow{#path, [](const State& s) -> const RangedValue& { return s.path; }, {__VA_ARGS__}}
// The triple form of VALUE, with the same need for the explicit reference return type.
#define TRIPLE(path, ...) TripleRow{#path, [](const State& s) -> const RangedTriple& { return s.path; }, {__VA_ARGS__}}

// Some rows have falling ranges, and these are checked as they stand. resolution_factor has min
// 100 above max 0, so a higher value maps lower. lens_zoom has lo 1 above hi 0.5. The vignette
// exposure default of -0.25 lies inside its -2..2 range but maps onto 0..1.
const std::vector<ValueRow> kValues = {
    VALUE(input.wb.temperature, 0, -100, 100, -0.8f, 0.8f),
    VALUE(input.wb.tint, 0, -100, 100, -0.8f, 0.8f),
    VALUE(input.ca_reduction.amount, 50, 0, 100, 0, 1),
    VALUE(input.ca_reduction.details, 50, 0, 100, 0, 6),
    VALUE(input.developer.contrast, 0, -100, 100, -1, 1),
    VALUE(input.developer.midtone_point, 0, -50, 50, -0.5f, 0.5f),
    VALUE(input.developer.color_contrast, 100, 0, 100, 0, 1),
    VALUE(input.developer.color_boost, 0, -100, 100, -1, 1),
    VALUE(film.opacity, 100, 0, 100, 0, 1),
    VALUE(film.compression_impact, 100, 0, 100, 0, 1),
    VALUE(print_options.print_media.opacity, 100, 0, 100, 0, 1),
    VALUE(print_options.print_media.compression_impact, 100, 0, 100, 0, 1),
    VALUE(print_options.tonal_contrast, 0, -50, 50, -0.5f, 0.5f),
    VALUE(print_options.color_density, 0, -100, 100, -1, 1),
    VALUE(print_options.saturation, 100, 0, 100, 0, 1),
    VALUE(print_options.color_head.yellow, 0, -50, 50, -1, 1),
    VALUE(print_options.color_head.magenta, 0, -50, 50, -1, 1),
    VALUE(print_options.color_head.cyan, 0, -50, 50, -1, 1),
    VALUE(print_options.color_head.preserve_exposure, 100, 0, 100, 0, 1),
    VALUE(print_options.color_head.blending.opacity, 100, 0, 100, 0, 1),
    VALUE(print_options.toning.shadows, 0, -100, 100, -0.8f, 0.8f),
    VALUE(print_options.toning.midtones, 0, -100, 100, -0.65f, 0.65f),
    VALUE(print_options.toning.highlights, 0, -100, 100, -0.8f, 0.8f),
    VALUE(grain_options.scale, 1, 1, 48, 1, 2.5f),
    VALUE(grain_options.resolution_factor, 75, 100, 0, 0.1f, 16),
    VALUE(halation_options.exposure.threshold, 80, 0, 100, 0, 1),
    VALUE(halation_options.exposure.low, 0, 0, 100, 0, 0.95f),
    VALUE(halation_options.exposure.high, 80, 0, 100, 0.05f, 1),
    VALUE(halation_options.local_diffusion, 15, 0, 100, 0, 16),
    VALUE(halation_options.hue, 50, 0, 100, 0, 1),
    VALUE(halation_options.power, 40, 0, 100, -0.5f, 2),
    VALUE(halation_options.smoothness, 0, 0, 100, 0, 1),
    VALUE(halation_options.blue_compensation, 0, 0, 100, 0, 1),
    VALUE(halation_options.global_diffusion, 15, 0, 100, 0, 1.5f),
    VALUE(halation_options.opacity, 80, 0, 100, 0, 1),
    VALUE(bloom_options.lights_mask_level, 100, 0, 100, 0, 1),
    VALUE(bloom_options.edges_mask.details_radius, 50, 0, 100, 0, 1),
    VALUE(bloom_options.bloom.diffusion_amount, 70, 0, 100, 0, 1),
    VALUE(bloom_options.bloom.brightness_amplify, 50, 0, 100, 0, 1.1f),
    VALUE(bloom_options.falloff, 30, 0, 100, 0, 1),
    VALUE(bloom_options.saturation, 100, 0, 100, 0, 1),
    VALUE(bloom_options.impact, 60, 0, 100, 0, 1),
    VALUE(vignette_options.gradient, 50, 0, 100, 0, 1),
    VALUE(vignette_options.feather, 100, 0, 100, 0, 1),
    VALUE(vignette_options.exposure, -0.25f, -2, 2, 0, 1),
    VALUE(vignette_options.ratio, 0, -100, 100, 0, 1),
    VALUE(vignette_options.opacity, 100, 0, 100, 0, 1),
    VALUE(film_breath.exposure.impact, 10, 0, 100, 0, 0.2f),
    VALUE(film_breath.contrast.impact, 10, 0, 100, 0, 4),
    VALUE(film_breath.color.impact, 10, 0, 100, 0, 5),
    VALUE(film_breath.impact, 100, 0, 100, 0, 1),
    VALUE(gate_weave.translate_curve_x.impact, 10, 0, 100, 0, 0.0025f),
    VALUE(gate_weave.translate_curve_y.impact, 10, 0, 100, 0, 0.0025f),
    VALUE(gate_weave.rotate.impact, 5, 0, 100, 0, 0.01f),
    VALUE(gate_weave.impact, 100, 0, 100, 0, 1),
    VALUE(film_damage.opacity, 100, 0, 100, 0, 1),
    VALUE(film_damage.chromaticity, 100, 0, 100, 0, 1),
    VALUE(film_damage.total_amount, 0, -50, 50, 0.5f, 1.5f),
    VALUE(overscan.scale, 0, 0, 100, 1, 2),
    VALUE(overscan.gate_defocus, 0, 0, 100, 0, 25),
    VALUE(overscan.lens_zoom, 100, 0, 100, 1, 0.5f),
    VALUE(overscan.offset_x, 0, -100, 100, -0.5f, 0.5f),
    VALUE(overscan.offset_y, 0, -100, 100, -0.5f, 0.5f),
    VALUE(output.opacity, 100, 0, 100, 0, 1),
    VALUE(film_compression.impact, 60, 0, 100, 0, 1),
    VALUE(film_compression.range, 30, 0, 100, 0, 0.9f),
    VALUE(film_compression.color_density, 50, 0, 100, 0, 1),
    VALUE(blur.red_radius, 4, 0, 120, 0, 1),
    VALUE(blur.green_radius, 4, 0, 120, 0, 1),
    VALUE(blur.blue_radius, 4, 0, 120, 0, 1),
};

// Triples keep a value and its bounds only. expand.blacks may go below 0 and expand.whites above
// 100.
const std::vector<TripleRow> kTriples = {
    TRIPLE(expand.blacks, 0, -20, 30),
    TRIPLE(expand.whites, 100, 30, 120),
    TRIPLE(grain_options.amount, 20, 0, 100),
    TRIPLE(grain_options.shadows, 50, 0, 100),
    TRIPLE(grain_options.midtones, 75, 0, 100),
    TRIPLE(grain_options.highlights, 50, 0, 100),
    TRIPLE(grain_options.color, 50, 0, 100),
    TRIPLE(bloom_options.bloom.thresholds, 80, 0, 100),
    TRIPLE(film_compression.white_point, 100, 50, 120),
};

// Each field is compared with exact float equality, because both sides are the same literals. Any
// change to a default, bound or output end fails here, and the row name says which member changed.
TEST(StateDefaults, EveryControllableValueMatchesTheTable) {
  const State& s = tessaran::default_state();
  for (const ValueRow& row : kValues) {
    const RangedValue& v = row.get(s);
    EXPECT_EQ(v.value, row.expected.value) << row.name;
    EXPECT_EQ(v.min, row.expected.min) << row.name;
    EXPECT_EQ(v.max, row.expected.max) << row.name;
    EXPECT_EQ(v.lo, row.expected.lo) << row.name;
    EXPECT_EQ(v.hi, row.expected.hi) << row.name;
  }
  for (const TripleRow& row : kTriples) {
    const RangedTriple& v = row.get(s);
    EXPECT_EQ(v.value, row.expected.value) << row.name;
    EXPECT_EQ(v.min, row.expected.min) << row.name;
    EXPECT_EQ(v.max, row.expected.max) << row.name;
  }
}

TEST(StateDefaults, FlagsAndScalars) {
  const State& s = tessaran::default_state();
  EXPECT_TRUE(s.enabled);
  // Sections that exist by default and those the build's feature mask must switch on.
  EXPECT_TRUE(s.input.available);
  EXPECT_FALSE(s.input.enabled);
  EXPECT_TRUE(s.input.precision_half);
  EXPECT_TRUE(s.input.space_active);
  EXPECT_EQ(s.input.space.type, tessaran::states::TSRN_ColorSpace);
  EXPECT_EQ(s.input.space.id, "rec_709_g22");
  EXPECT_EQ(s.input.space.name, "Rec.709");
  // The default colour space has an identity transform function. Its forward LUT is switched off,
  // yet it still holds a 1-entry, 4-channel table with data allocated.
  EXPECT_EQ(s.input.space.transform_func.is_identity, 1u);
  EXPECT_EQ(s.input.space.transform_lut.forward.enabled, 0u);
  EXPECT_EQ(s.input.space.transform_lut.forward.size, 1u);
  EXPECT_EQ(s.input.space.transform_lut.forward.channels, 4u);
  EXPECT_NE(s.input.space.transform_lut.forward.data, nullptr);
  // The default space and the current space start out equal, comparing whole spaces.
  EXPECT_EQ(s.input.default_space, s.input.space);
  EXPECT_TRUE(s.input.camera.enabled);
  EXPECT_EQ(s.input.camera.exposure.min, -3.0f);
  EXPECT_EQ(s.input.camera.exposure.max, 3.0f);
  EXPECT_EQ(s.input.camera.exposure.delim, 4.0f);
  // The profile hash starts with all bits set. That is the same value a copy-constructed Camera
  // keeps in the CLutFile test below.
  EXPECT_EQ(s.input.camera.profile.id_hash, ~std::uint64_t{0});
  EXPECT_TRUE(s.input.camera.profile.normalize);
  EXPECT_EQ(s.input.ca_reduction.basic_size, 720.0f);
  EXPECT_TRUE(s.film.compression_enabled);
  EXPECT_FALSE(s.print_options.print_media.compression_enabled);
  EXPECT_TRUE(s.print_options.print_media.enabled);
  EXPECT_EQ(s.print_options.print_density, 4.0f);
  EXPECT_EQ(s.print_options.print_model, 200);
  EXPECT_EQ(s.expand.clipping.low, 0.001f);
  EXPECT_EQ(s.expand.value.impact, 1.0f);
  EXPECT_EQ(s.grain_options.canvas_size.width, 5200.0f);
  EXPECT_EQ(s.grain_options.canvas_size.height, 3100.0f);
  EXPECT_EQ(s.grain_options.cluster_size, 1.6f);
  EXPECT_TRUE(s.grain_options.enabled);
  EXPECT_EQ(s.halation_options.basic_size, 1080.0f);
  EXPECT_EQ(s.bloom_options.bloom.inverse_mask.edge_radius, 32.0f);
  // Film breath and gate weave are unavailable by default and the vignette is available; the
  // feature mask decides the rest.
  EXPECT_FALSE(s.film_breath.available);
  EXPECT_FALSE(s.gate_weave.available);
  EXPECT_TRUE(s.vignette_options.available);
  EXPECT_EQ(s.film_breath.period, 3);
  EXPECT_EQ(s.gate_weave.length, 24);
  EXPECT_EQ(s.film_damage.period, 1);
  EXPECT_EQ(s.film_damage.length, 120);
  EXPECT_TRUE(s.film_damage.period_jitter);
  EXPECT_EQ(s.overscan.id, "film_gates_academy_super_35mm_137");
  EXPECT_EQ(s.overscan.gate_shape_id, "film_gate_neat_normal");
  EXPECT_TRUE(s.overscan.static_gate);
  // FLOAT_EQ rather than EQ, so the default only has to land within a few ULPs of 5/255 and
  // 250/255.
  EXPECT_FLOAT_EQ(s.output.clipping_colors.low, 5.0f / 255.0f);
  EXPECT_FLOAT_EQ(s.output.clipping_colors.high, 250.0f / 255.0f);
  EXPECT_EQ(s.export_options.options.resolution, 1);
  EXPECT_TRUE(s.export_options.enabled.camera_profile);
  EXPECT_FALSE(s.export_options.enabled.overscan);
  EXPECT_FALSE(s.blur.available);
  EXPECT_TRUE(s.blur.gang);
  EXPECT_EQ(s.color_checker.target, 0);
}

// Exactly three kinds, in the order dust, hairs, scratches.
TEST(StateDefaults, DamageKindsInKindOrderWithTheirOwnDefaults) {
  const auto& kinds = tessaran::default_state().film_damage.damage_types;
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].id, "dust");
  EXPECT_EQ(kinds[1].id, "hairs");
  EXPECT_EQ(kinds[2].id, "scratches");
  EXPECT_EQ(kinds[2].name, "Scratches");
  // Dust and hairs differ only in name and id.
  auto hairs_as_dust = kinds[1];
  hairs_as_dust.name = kinds[0].name;
  hairs_as_dust.id = kinds[0].id;
  EXPECT_EQ(hairs_as_dust, kinds[0]);
  EXPECT_EQ(kinds[2].amount.value, 2.0f);
  EXPECT_EQ(kinds[2].size_balance.value, 25.0f);
  EXPECT_EQ(kinds[2].scale, (RangedValue{20, 0, 100, 0, 1}));
  EXPECT_TRUE(kinds[2].vary_scale_y);
  EXPECT_TRUE(kinds[2].vary_scale_x);
  EXPECT_FALSE(kinds[2].vary_warp);
  EXPECT_FALSE(kinds[2].vary_angle);
  EXPECT_EQ(kinds[0].reference_size, 3840);
  EXPECT_EQ(kinds[0].amount_factor, 1.0f);
  // The plain default is the dust column without name and id.
  tessaran::states::PatchState plain;
  plain.name = "Dust";
  plain.id = "dust";
  EXPECT_EQ(plain, kinds[0]);
}

TEST(StateDefaults, ChoiceLists) {
  using namespace tessaran::states;
  EXPECT_EQ(PerforationModeValues[2], 2);
  EXPECT_EQ(PerforationModeLabels[2], "OFF");
  EXPECT_EQ(LutSizeValues[1], 1);
  EXPECT_EQ(LutSizeLabels[1], "Normal (33x33x33)");
  EXPECT_EQ(ExpandColorModeLabels, (std::vector<std::string>{"Normal", "Luma"}));
  EXPECT_EQ(FilmOrientationLabels, (std::vector<std::string>{"Vertical", "Horizontal"}));
  EXPECT_EQ(ColorCheckerLabels.size(), 3u);
  // Compares addresses rather than contents: lut_size_names must be the same object as
  // LutSizeLabels, not a copy of it.
  EXPECT_EQ(&lut_size_names, &LutSizeLabels);
}

// --- Value functions -----------------------------------------------------------------------

struct MapCase {
  // One mapping case: the ranged value, whether it is mapped inversely, and the expected result.
  RangedValue v;
  bool inverse;
  float expected;
};

// Worked examples. For the falling resolution factor {75, 100, 0, 0.1, 16}, the ratio is
// (75-100)/(0-100) = 0.25, giving 15.9*0.25 + 0.1 = 4.075. For halation exposure high {80, 0, 100,
// 0.05, 1}, the result is 0.8*0.95 + 0.05 = 0.81.
TEST(RangedValue, MappedOnWorkedExamplesAndEdges) {
  const MapCase cases[] = {
      {{50, 0, 100, 0, 1}, false, 0.5f},
      {{0, -100, 100, -0.8f, 0.8f}, false, 0.0f},
      {{25, -50, 50, -1, 1}, false, 0.5f},
      {{100, 0, 100, 0, 1}, true, 0.0f},
      {{0, 0, 100, 0, 1}, true, 1.0f},         // inverse swaps the ends
      {{150, 0, 100, 0, 1}, false, 1.5f},      // no clamping
      {{40, 0, 100, -0.5f, 2}, false, 0.5f},   // halation power
      {{80, 0, 100, 0.05f, 1}, false, 0.81f},  // halation exposure high
      {{30, 0, 100, 0, 0.9f}, false, 0.27f},   // compression range
      {{10, 0, 100, 0, 0.0025f}, false, 0.00025f},
      {{5, 0, 100, 0, 0.01f}, false, 0.0005f},
      {{75, 100, 0, 0.1f, 16}, false, 4.075f},  // falling resolution factor
      {{0, 100, 0, 0.1f, 16}, false, 16.0f},
      {{100, 0, 100, 1, 0.5f}, false, 0.5f},    // lens zoom
      {{100, -100, 100, -0.65f, 0.65f}, false, 0.65f},
  };
  for (const MapCase& c : cases) {
    const RangedValue& v = c.v;
    // The formula itself, in single precision, is the reference.
    const float ratio = c.inverse ? (v.max - v.value) / (v.max - v.min) : (v.value - v.min) / (v.max - v.min);
    // Exact equality with the formula written out in single precision pins mapped() to this order
    // of float operations. The NEAR check on the next line then ties the result to the worked
    // number.
    EXPECT_EQ(v.mapped(c.inverse), (v.hi - v.lo) * ratio + v.lo) << v.value;
    EXPECT_NEAR(v.mapped(c.inverse), c.expected, 1e-6f) << v.value << " inverse " << c.inverse;
  }
  // At value = min the result is exactly lo, and at value = max it is exactly hi.
  EXPECT_EQ((RangedValue{0, 0, 100, 3, 7}).mapped(), 3.0f);
  EXPECT_EQ((RangedValue{100, 0, 100, 3, 7}).mapped(), 7.0f);
  // With min equal to max the ratio is (1-5)/0 = -inf, and the result stays non-finite. mapped()
  // does not guard this case; the preset reader rejects such ranges, as PresetList_test shows.
  EXPECT_FALSE(std::isfinite((RangedValue{1, 5, 5, 0, 1}).mapped()));
}

// normalized_offset is (value-min)/(max-min) + min, so {75, 50, 100} gives 0.5 + 50. The
// resolution_response checks fit 0.2 + 0.68 r + 0.12 r², with r the normalised value: r = 0 gives
// 0.2, r = 1 gives 1, and r = 0.5 gives 0.57.
TEST(RangedValue, NormalizedOffsetAndResolutionResponse) {
  using tessaran::states::normalized_offset;
  using tessaran::states::resolution_response;
  // The lower bound is added back: 0.5 + 50 (the formula, not the 1.5 of the worked example).
  EXPECT_FLOAT_EQ(normalized_offset({75, 50, 100, 0, 1}), 50.5f);
  EXPECT_FLOAT_EQ(normalized_offset({30, 0, 100, 7, 9}), 0.3f);  // lo and hi take no part
  EXPECT_FLOAT_EQ(resolution_response({0, 0, 100, 0, 1}), 0.2f);
  EXPECT_FLOAT_EQ(resolution_response({100, 0, 100, 0, 1}), 1.0f);
  EXPECT_FLOAT_EQ(resolution_response({50, 0, 100, 0, 1}), 0.5f * 0.68f + 0.25f * 0.12f + 0.2f);
}

// Copy construction keeps the source's id_hash without computing it, so a Camera whose id was set
// by hand still reads ~0. Copy assignment recomputes the hash from the id.
TEST(CLutFile, CopyKeepsTheHashAssignmentRecomputesIt) {
  tessaran::states::Camera camera;
  camera.profile.id = "abc";
  const tessaran::states::Camera copied(camera);
  EXPECT_EQ(copied.profile.id_hash, ~std::uint64_t{0});
  tessaran::states::Camera assigned;
  assigned = camera;
  EXPECT_EQ(assigned.profile.id_hash, 16654208175385433931ull);
  // Pins the 64-bit FNV-1a of "abc", so the assigned hash above is the hash of the id.
  EXPECT_EQ(tessaran::fnv1a_64("abc"), 16654208175385433931ull);
  tessaran::states::CLutFile file;
  file.storage_dir_path = "/store/";
  // set_file stores the id hash and the relative path. full_path appends that path directly to
  // storage_dir_path, so the folder must carry its own trailing slash.
  file.set_file("kodak", "film/a.tiff");
  EXPECT_EQ(file.full_path(), "/store/film/a.tiff");
  EXPECT_EQ(file.id_hash, tessaran::fnv1a_64("kodak"));
}

}  // namespace
