// The colour-checker generator on PoCL: every texel against a host transcription of the patch
// grid and of the Lab -> RGB conversion, the patches read back as L*a*b*, and the stage's place
// at the head of the film chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "framework/ColorChecker.h"
#include "framework/assets/ColorCharts.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"
#include "framework/support/Lab.h"

namespace tessaran {
namespace {

using test::gpu_queue;
using test::Vec3;

using test::lab_to_rgb;
using test::lab_to_rgb_unclamped;
using test::rgb_to_lab;

// The patch under texel (x, y) of a w x h frame whose rows run bottom-up: the one whose cell
// holds the texel's centre, the table's first row at the top of the picture.
std::size_t patch_at(int x, int y, int w, int h, std::size_t rows, std::size_t cols) {
  const double cx = x + 0.5, cy_from_top = h - (y + 0.5);
  const auto column = static_cast<std::size_t>(cx * static_cast<double>(cols) / w);
  const auto row = static_cast<std::size_t>(cy_from_top * static_cast<double>(rows) / h);
  return row * cols + column;
}

std::vector<float> draw(std::size_t chart, int w, int h) {
  State state = test::unavailable_state();
  state.color_checker.available = true;
  state.color_checker.enabled = true;
  state.color_checker.target = static_cast<std::int32_t>(chart);
  ColorCheckerKernel stage(gpu_queue(), state, nullptr, nullptr);
  EXPECT_TRUE(stage.has_chart());
  auto destination = test::make_empty(w, h);
  stage.process(test::make_flat(w, h, 0.3f, 0.6f, 0.9f, 0.25f), destination);
  return test::read_pixels(destination);
}

// Every texel of every chart the page offers, on frames whose sides the grid does not divide
// (and one texel per patch): the patch of the host's grid in the host's RGB, alpha 1, and every
// patch shown. Read back as L*a*b*, each patch inside the RGB gamut is its table entry.
TEST(ColorChecker, EveryTexelIsItsPatchAndEveryPatchItsLab) {
  struct Case {
    std::size_t chart;
    int w, h;
  };
  const Case cases[] = {{0, 14, 10}, {0, 283, 199}, {0, 1920, 1080}, {2, 6, 4}, {2, 97, 61}, {2, 640, 360}};
  for (const Case& c : cases) {
    const ColorChart& chart = color_chart(c.chart);
    SCOPED_TRACE(std::to_string(c.chart) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<float> lab = chart.lab_triples();
    ASSERT_EQ(lab.size(), chart.patch_count() * 3);
    const std::vector<float> out = draw(c.chart, c.w, c.h);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(c.w) * c.h * 4);
    std::set<std::size_t> shown;
    double worst_rgb = 0, worst_delta_e = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const std::size_t p = patch_at(x, y, c.w, c.h, chart.rows(), chart.columns());
        ASSERT_LT(p, chart.patch_count());
        shown.insert(p);
        const Vec3 want = lab_to_rgb({lab[3 * p], lab[3 * p + 1], lab[3 * p + 2]});
        const float* got = &out[(static_cast<std::size_t>(y) * c.w + x) * 4];
        for (int k = 0; k < 3; ++k) worst_rgb = std::max(worst_rgb, std::abs(got[k] - want[k]));
        ASSERT_EQ(got[3], 1.0f) << x << "," << y;
        const Vec3 unclamped = lab_to_rgb_unclamped({lab[3 * p], lab[3 * p + 1], lab[3 * p + 2]});
        if (std::all_of(unclamped.begin(), unclamped.end(), [](double v) { return v >= 0.0 && v <= 1.0; })) {
          const Vec3 back = rgb_to_lab({got[0], got[1], got[2]});
          worst_delta_e = std::max(worst_delta_e, std::hypot(back[0] - lab[3 * p], back[1] - lab[3 * p + 1],
                                                             back[2] - lab[3 * p + 2]));
        }
      }
    }
    EXPECT_EQ(shown.size(), chart.patch_count());
    // Float arithmetic on the device against double on the host.
    EXPECT_LT(worst_rgb, 2e-4);
    // The matrix pair rounds to four digits: a round trip lands within 0.005 delta E 1976
    // (measured), far below what an eye tells apart (about 1).
    EXPECT_LT(worst_delta_e, 0.02);
    RecordProperty("max_delta_e_" + std::to_string(c.chart) + "_" + std::to_string(c.w), std::to_string(worst_delta_e));
  }
}

// Orientation and edges at a glance: the top-left texel of the picture is the table's first
// patch, the bottom-right its last, and neither the bottom nor the top texel row is black (a
// grid taken at texel edges indexes one row past the table at one end).
TEST(ColorChecker, FirstRowAtTheTopNoBlackEdge) {
  const int w = 60, h = 40;
  const ColorChart& chart = color_chart(2);
  const std::vector<float> out = draw(2, w, h);
  const auto texel = [&](int x, int y) { return &out[(static_cast<std::size_t>(y) * w + x) * 4]; };
  const auto expect_lab = [&](const float* got, const math::float3& lab) {
    const Vec3 want = lab_to_rgb({lab[0], lab[1], lab[2]});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2e-4) << k;
  };
  const auto table = chart.table();
  expect_lab(texel(0, h - 1), table.front().front());  // dark skin, top left
  expect_lab(texel(w - 1, 0), table.back().back());    // black, bottom right
  expect_lab(texel(0, 0), table.back().front());       // white, bottom left
  for (int x = 0; x < w; ++x) {
    EXPECT_GT(texel(x, 0)[0] + texel(x, 0)[1] + texel(x, 0)[2], 0.1f) << x;
    EXPECT_GT(texel(x, h - 1)[0] + texel(x, h - 1)[1] + texel(x, h - 1)[2], 0.1f) << x;
  }
}

// In the film chain the chart stands in for the source before any stage: a later stage (the
// vignette) shades the chart, not the source. The stage runs only with its switch on and a
// chart carried whole; otherwise the source passes.
TEST(ColorChecker, HeadsTheFilmChainOnlyWhenOnWithAWholeChart) {
  const int w = 96, h = 64;
  const auto source_pixels = test::random_frame(w, h, 29);
  struct Case {
    const char* what;
    bool enabled;
    std::int32_t target;
    bool draws;
  };
  const Case cases[] = {{"off", false, 2, false},
                        {"24 patches", true, 2, true},
                        {"140 patches", true, 0, true},
                        {"96 patches, not carried whole", true, 1, false},
                        {"beyond the list", true, 7, false},
                        {"negative", true, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State state = test::unavailable_state();
    state.color_checker.available = true;
    state.color_checker.enabled = c.enabled;
    state.color_checker.target = c.target;
    auto destination = test::make_empty(w, h);
    processor::Film(gpu_queue(), state).process(test::make_texture(source_pixels, w, h), destination, false);
    const auto out = test::read_pixels(destination);
    if (!c.draws) {
      EXPECT_EQ(out, source_pixels);
      continue;
    }
    const std::vector<float> chart = draw(static_cast<std::size_t>(c.target), w, h);
    EXPECT_EQ(out, chart);
  }

  // With the vignette after it, the chart's centre stays and its corners darken.
  State state = test::unavailable_state();
  state.color_checker.available = state.color_checker.enabled = true;
  state.color_checker.target = 2;
  state.vignette_options.available = state.vignette_options.enabled = true;
  auto destination = test::make_empty(w, h);
  processor::Film(gpu_queue(), state).process(test::make_texture(source_pixels, w, h), destination, false);
  const auto out = test::read_pixels(destination);
  const auto chart = draw(2, w, h);
  const auto at = [&](const std::vector<float>& v, int x, int y, int k) {
    return v[(static_cast<std::size_t>(y) * w + x) * 4 + k];
  };
  // Top-left patch (dark skin) and bottom-left (white): darker at the corner, by the vignette's
  // gain, not replaced by the random source.
  for (auto [x, y] : {std::pair{0, h - 1}, std::pair{0, 0}}) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(at(out, x, y, k), at(chart, x, y, k)) << x << "," << y;
      EXPECT_GT(at(out, x, y, k), 0.8f * at(chart, x, y, k)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tessaran
