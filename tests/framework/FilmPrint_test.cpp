// The print stage and the print saturation on PoCL against host references: the print curve
// baked from the printer-light and contrast curves, the stage's lookup of the frame as in the
// 65-point cube table of the curve and colour density, the curves kept between frames, and the
// saturation blend.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>

#include "framework/FilmPrint.h"
#include "framework/FilmSaturation.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;
using Rgb = std::array<double, 3>;

// ---- host reference of the print table -----------------------------------------------------

struct Row {
  // One stop's curve, which exposure_curve evaluates as a * v^b + c.
  double a, b, c;
};
// Stops -3..+3, in the order contrast model, normal model, then their full-range forms.
constexpr Row kCurves[4][7] = {
    {{0.6838, 3.058, 0.02276}, {0.8579, 2.281, 0.02686}, {0.9322, 1.593, 0.02472}, {0.9869, 1.0, 0.004725},
     {1.027, 0.6384, -0.03297}, {1.066, 0.4477, -0.07084}, {1.22, 0.2479, -0.2258}},
    {{0.9647, 2.609, 0.02078}, {0.9676, 2.007, 0.01665}, {0.9751, 1.532, 0.01114}, {1.0, 1.0, 0.0},
     {0.9958, 0.7448, -0.002207}, {1.024, 0.485, -0.03509}, {1.169, 0.2702, -0.174}},
    {{0.6503, 2.619, 0}, {0.8853, 2.148, 0}, {0.9461, 1.489, 0}, {1.0, 1.0, 0}, {0.999, 0.6845, 0},
     {1.004, 0.5129, 0}, {1.012, 0.3574, 0}},
    {{0.9832, 2.505, 0}, {0.9814, 1.934, 0}, {0.9838, 1.489, 0}, {1.0, 1.0, 0}, {0.9939, 0.7486, 0},
     {0.9923, 0.5206, 0}, {1.008, 0.365, 0}},
};

// Blends the curves of the two stop rows next to the exposure. Row i is the whole-stop part of the
// exposure, truncated toward zero, plus 3. Row j is the next row away from zero, clamped to 0..6.
// The exposure must stay within -3..+3 so that i is a valid row. Example: -1.25 gives i = 2, j = 1
// and f = 0.75, so the result is 0.75 of row 2 plus 0.25 of row 1. At exactly 0, f = 1 and row 3
// is used alone.
double exposure_curve(const states::Print& p, double v) {
  const double e = p.exposure;
  const int i = static_cast<int>(e > 0 ? std::floor(e) : std::ceil(e)) + 3;
  const int j = std::clamp(i + (e >= 0 ? 1 : -1), 0, 6);
  const double f = 1.0 - std::fabs(std::fabs(e) - std::trunc(std::fabs(e)));
  // Picks the table: with emulation, model 100 uses table 0 and any other model uses table 1.
  // Without emulation, tables 2 and 3 are used in the same way.
  const int table = (p.print_film_emulation ? 0 : 2) + (p.print_model == 100 ? 0 : 1);
  const Row& ri = kCurves[table][i];
  const Row& rj = kCurves[table][j];
  const double pv = ri.a * std::pow(v, ri.b) + ri.c, qv = rj.a * std::pow(v, rj.b) + rj.c;
  double result = qv + (pv - qv) * f;
  // The emulated range is narrowed affinely, so 0 maps to 0.0516 and 1 maps to about 0.9376.
  if (p.print_film_emulation) result = result * (1 - 0.11403) + 0.0516;
  return result;
}

double contrast_curve(const states::Print& p, double v) {
  const double c = p.tonal_contrast.mapped();
  const double k = c > 0 ? c * 2 : c, d = p.print_density;
  double result;
  if (k >= 0) {
    const double w = (v - 0.5) * (k + 1) + 0.5;
    result = v + (w - v) * std::pow(w < 0.5 ? v : 1 - v, 1 / d);
  } else {
    const double r = (std::pow(v, 1 / d) - k) / ((1 - k) - k);
    result = v + (r - v) * std::fabs(k);
  }
  return std::clamp(result, 0.0, 1.0);
}

// Runs each channel through the exposure curve, clamps it, then applies the contrast curve. After
// that, colour density moves each channel toward or away from the brightest one by k = (max -
// luma) * -density. A grey pixel has max equal to luma, so k = 0 and it stays unchanged. For (1,
// 0, 0) with density -0.5, k = 0.3505, so green and blue rise to 0.3505.
Rgb print_table_value(const states::Print& p, Rgb c) {
  Rgb rgb;
  for (int i = 0; i < 3; ++i) rgb[i] = contrast_curve(p, std::clamp(exposure_curve(p, c[i]), 0.0, 1.0));
  const double L = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  const double m = std::max({rgb[0], rgb[1], rgb[2]});
  const double k = (m - L) * -p.color_density.mapped();
  for (double& v : rgb) v = std::clamp(v + (m - v) * k, 0.0, 1.0);
  return rgb;
}

// The 65-point cube table the stage looks the frame up in as if it held one: entry (r, g, b) is
// colour density applied to the baked curve's entries r, g and b (read back from the stage's
// buffer), looked up between its entries as a cube table is: texel centres, clamped to the edge.
struct HostCube {
  // Lattice size, so entry i stands for i / 64.
  std::size_t n = 65;
  // The baked one-dimensional curve read back from the stage. The same entries serve the red,
  // green and blue axes.
  std::vector<float> curve;
  double color_density = 0;

  // The buffer must hold exactly n floats. The read must return false for the expectation to pass.
  HostCube(const std::shared_ptr<MemoryHolder>& memory, const states::Print& print)
      : curve(n), color_density(print.color_density.mapped()) {
    EXPECT_EQ(memory->get_length(), n * sizeof(float));
    EXPECT_FALSE(memory->get_contents(curve.data(), n * sizeof(float)));
  }

  // Each channel takes its curve entry on its own axis. Only the colour density step mixes the
  // channels.
  Rgb at(std::size_t r, std::size_t g, std::size_t b) const {
    Rgb rgb{curve[r], curve[g], curve[b]};
    const double L = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    const double m = std::max({rgb[0], rgb[1], rgb[2]});
    const double k = (m - L) * -color_density;
    for (double& v : rgb) v = std::clamp(v + (m - v) * k, 0.0, 1.0);
    return rgb;
  }
  // Trilinear lookup. The index is capped at n - 2 so that i + 1 stays in range. Example: 1.0
  // gives p = 64, i = 63 and f = 1, which reads entry 64. An input of 1.5 clamps to the same
  // point, and -0.5 reads entry 0 with f = 0. An input of 0.3 gives p = 19.2, i = 19 and f = 0.2.
  Rgb lookup(Rgb c) const {
    std::size_t i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
      const double p = std::clamp(c[k], 0.0, 1.0) * double(n - 1);
      i[k] = std::min(static_cast<std::size_t>(p), n - 2);
      f[k] = p - double(i[k]);
    }
    Rgb out{0, 0, 0};
    // Bit 0, 1 and 2 of the corner step red, green and blue by one entry. The eight weights sum to
    // 1.
    for (int corner = 0; corner < 8; ++corner) {
      const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
      const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
      const Rgb v = at(i[0] + dr, i[1] + dg, i[2] + db);
      for (int k = 0; k < 3; ++k) out[k] += w * v[k];
    }
    return out;
  }
};

// Sets only the print options and leaves the rest of State at its defaults. Contrast and colour
// density are raw values that the code under test maps with mapped(). The default model of 200
// selects the normal-model rows.
State print_state(float exposure, float contrast, float color_density, bool emulation = false, int model = 200) {
  State state;
  state.print_options.exposure = exposure;
  state.print_options.tonal_contrast.value = contrast;
  state.print_options.color_density.value = color_density;
  state.print_options.print_film_emulation = emulation;
  state.print_options.print_model = model;
  return state;
}

// The cache is global. Clearing it on both sides makes builds() count from zero in each test and
// stops tables from carrying over between tests.
class FilmPrintTables : public ::testing::Test {
 protected:
  void SetUp() override { film_print_table_cache().clear(); }
  void TearDown() override { film_print_table_cache().clear(); }
};

// With default settings the curve must be exactly the lattice r / 64, and zero density leaves it
// unchanged, so exact equality is required.
TEST_F(FilmPrintTables, NeutralTableIsTheLattice) {
  const auto table = film_print_table_cache().get(gpu_queue(), State());
  ASSERT_TRUE(table);
  const HostCube cube(table, State().print_options);
  for (std::size_t b = 0; b < 65; ++b)
    for (std::size_t g = 0; g < 65; ++g)
      for (std::size_t r = 0; r < 65; ++r) {
        const Rgb v = cube.at(r, g, b);
        ASSERT_EQ(v[0], r / 64.0) << r << " " << g << " " << b;
        ASSERT_EQ(v[1], g / 64.0) << r << " " << g << " " << b;
        ASSERT_EQ(v[2], b / 64.0) << r << " " << g << " " << b;
      }
}

TEST_F(FilmPrintTables, TablesFollowTheCurves) {
  struct Case {
    const char* name;
    State state;
  };
  // The cases cover a blend between rows and the bottom stop, where -3 gives i = j = 0 and f = 1.
  // They also cover both emulation tables and contrast and density of either sign.
  const Case cases[] = {
      {"half a stop up (rows 3 and 4 averaged)", print_state(0.5f, 0, 0)},
      {"a stop and a quarter down, contrast model, range limiter", print_state(-1.25f, 0, 0, true, 100)},
      {"two and a half stops up, normal model, range limiter", print_state(2.5f, 0, 0, true, 200)},
      {"three stops down", print_state(-3.0f, 0, 0)},
      {"positive contrast", print_state(0, 30, 0)},
      {"negative contrast", print_state(0, -40, 0)},
      {"less colour density", print_state(0, 0, -60)},
      {"more colour density", print_state(0, 0, 70)},
      {"all together", print_state(0.75f, 20, 35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostCube cube(film_print_table_cache().get(gpu_queue(), c.state), c.state.print_options);
    double worst = 0;
    // Every fourth lattice point is checked, 17 per axis, including both ends.
    for (std::size_t b = 0; b < 65; b += 4)
      for (std::size_t g = 0; g < 65; g += 4)
        for (std::size_t r = 0; r < 65; r += 4) {
          const Rgb expected = print_table_value(c.state.print_options, {r / 64.0, g / 64.0, b / 64.0});
          const Rgb got = cube.at(r, g, b);
          for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(got[k] - expected[k]));
        }
    // Single-precision pow against double.
    EXPECT_LT(worst, 2e-5);
  }
}

TEST_F(FilmPrintTables, BuiltOnlyWhenTheirSettingsChange) {
  auto& cache = film_print_table_cache();
  const auto source = test::make_texture(test::random_frame(16, 8, 1), 16, 8);
  // Each frame processes twice on the same stage. The count checks below show this must not build
  // a second table.
  auto run = [&](const State& state) {
    // A new stage per frame, as the chain of every frame makes its own.
    FilmPrintKernel stage(gpu_queue(), state);
    stage.update(state);
    stage.process(source, test::make_empty(16, 8));
    stage.process(source, test::make_empty(16, 8));
  };
  State state = print_state(0.5f, 10, 0);
  run(state);
  EXPECT_EQ(cache.builds(), 1u) << "one table for the first frame, however often it runs";
  run(state);
  EXPECT_EQ(cache.builds(), 1u) << "the next frame with the same print settings reuses it";
  // Saturation, colour head and colour density are left out of the table's key, so changing them
  // must not trigger a build.
  state.print_options.saturation.value = 40.0f;
  state.print_options.color_head.cyan.value = 20.0f;
  state.print_options.color_density.value = 30.0f;  // an argument of the frame's pass
  run(state);
  EXPECT_EQ(cache.builds(), 1u) << "settings the curve does not bake change nothing";
  // A new exposure is baked into a new curve, so this is the second build.
  state.print_options.exposure = -0.5f;
  run(state);
  EXPECT_EQ(cache.builds(), 2u);
  // Returning to 0.5 finds the first table still cached, so the cache holds more than one entry.
  state.print_options.exposure = 0.5f;
  run(state);
  EXPECT_EQ(cache.builds(), 2u) << "the earlier table is still held";

  // Film breath moves the settings every frame: the cache keeps only the last few tables.
  for (int i = 0; i < 20; ++i) run(print_state(0.05f * i, 0, 0));
  // Twenty exposures from 0 to 0.95 each need a table, and the size stops at the capacity.
  EXPECT_EQ(cache.size(), FilmPrintTableCache::kCapacity);
}

// ---- the print stage -------------------------------------------------------------------------

// Colours inside and outside [0, 1], with alpha.
std::vector<float> print_frame(int w, int h) {
  // Colours span -0.2..1.3. Alpha is replaced by values from 0.25 to 1 in steps of 1/16, following
  // i % 13.
  auto pixels = test::random_frame(w, h, 7, -0.2f, 1.3f);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0.25f + 0.75f * float(i % 13) / 12.0f;
  return pixels;
}

TEST(FilmPrintStage, NeutralSettingsCopyTheFrameExactly) {
  const int w = 37, h = 11;
  const auto pixels = print_frame(w, h);
  const State state;
  // Zero opacity is the condition under which the stage copies the frame bit for bit, including
  // out-of-range colours and alpha.
  ASSERT_EQ(print_opacity(state.print_options), 0.0f);
  FilmPrintKernel stage(gpu_queue(), state);
  auto destination = test::make_empty(w, h);
  stage.process(test::make_texture(pixels, w, h), destination);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pixels[i]) << i;
}

TEST(FilmPrintStage, LooksTheFrameUpBetweenTableEntriesWithoutFolding) {
  const int w = 41, h = 9;
  auto pixels = print_frame(w, h);
  // Above 1 stays at the top of the table; a mirrored lookup would read 0.5 for 1.5.
  const float probes[][3] = {{1.5f, 1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, {-0.5f, 0.0f, 0.25f}, {0.0f, 0.0f, 0.25f}};
  // Puts the four probes into pixels 0 to 3. Pixels 0 and 1 differ only above 1.
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) pixels[4 * k + c] = probes[k][c];
  // With emulation alone, opacity is 1. The mixed state and the 0.001 exposure also exercise the
  // blend with the input.
  for (const State& state : {print_state(0.0f, 0, 0, true), print_state(1.0f, 15, 40), print_state(0.001f, 0, 0)}) {
    const float opacity = print_opacity(state.print_options);
    SCOPED_TRACE(opacity);
    FilmPrintKernel stage(gpu_queue(), state);
    auto destination = test::make_empty(w, h);
    stage.process(test::make_texture(pixels, w, h), destination);
    const auto out = test::read_pixels(destination);
    const HostCube cube(stage.table(), state.print_options);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      const Rgb t = cube.lookup({pixels[i], pixels[i + 1], pixels[i + 2]});
      // Each channel is the input mixed toward the table lookup by the opacity. Alpha must pass
      // through unchanged.
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], pixels[i + c] + (t[c] - pixels[i + c]) * opacity, 2e-5) << i;
      ASSERT_EQ(out[i + 3], pixels[i + 3]);
    }
    // Only at full opacity does the output equal the table alone, so only then must pixel 0 (1.5,
    // 1.0, 2.0) match pixel 1 (1, 1, 1).
    if (opacity == 1.0f) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], out[4 + c]) << "1.5 reads the table's top like 1.0";
    }
  }
}

TEST(FilmPrintStage, OpacityRisesQuicklyFromNeutral) {
  EXPECT_EQ(print_opacity(print_state(0, 0, 0).print_options), 0.0f);
  // A tiny exposure already gives ln 1.5, about 0.405.
  EXPECT_NEAR(print_opacity(print_state(0.003f, 0, 0).print_options), std::log(1.5), 1e-6);
  EXPECT_EQ(print_opacity(print_state(0, 0, 0.35f).print_options), 1.0f);  // 0.0035 of colour density
  EXPECT_EQ(print_opacity(print_state(0, 0, 0, true).print_options), 1.0f);
}

// ---- saturation ----------------------------------------------------------------------------

TEST(FilmSaturation, BlendsOverItsGreyWithTheSaturationTwice) {
  const int w = 19, h = 7;
  const auto pixels = print_frame(w, h);
  for (float saturation : {0.0f, 50.0f, 100.0f, 73.0f}) {
    SCOPED_TRACE(saturation);
    State state;
    state.print_options.saturation.value = saturation;
    const double s = saturation / 100.0;
    FilmSaturationKernel stage(gpu_queue(), state);
    auto destination = test::make_empty(w, h);
    stage.process(test::make_texture(pixels, w, h), destination);
    const auto out = test::read_pixels(destination);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      const double g = 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
      for (int c = 0; c < 3; ++c) {
        const double mixed = std::clamp(pixels[i + c] * s + g * (1 - s), 0.0, 1.0);
        ASSERT_NEAR(out[i + c], g + (mixed - g) * s, 1e-6) << i;
      }
      ASSERT_EQ(out[i + 3], 1.0f);
    }
  }
}

}  // namespace
}  // namespace tessaran
