// The colour-chart reference tables: the grid of each target, the rows carried and their
// values, and the flat Lab form a chart-drawing kernel takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/assets/ColorCharts.h"
#include "framework/states/ChoiceLists.h"

namespace tessaran {
namespace {

void expect_patch(const math::float3& p, float l, float a, float b) {
  EXPECT_FLOAT_EQ(p[0], l);
  EXPECT_FLOAT_EQ(p[1], a);
  EXPECT_FLOAT_EQ(p[2], b);
}

TEST(ColorCharts, GridsInTheOrderOfThePageChoice) {
  ASSERT_EQ(kColorChartCount, states::color_checker_names.size());
  struct Case {
    std::size_t rows, columns, patches;
    std::vector<std::size_t> carried;  // 0-based row positions
  };
  const Case cases[] = {
      {10, 14, 140, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // "SG140, R0 (Velmar Lab)"
      {8, 12, 96, {0, 3}},        // "SG96, R0 (Velmar Lab)"
      {4, 6, 24, {0, 1, 2, 3}},   // "CC24 Passport"
  };
  for (std::size_t i = 0; i < kColorChartCount; ++i) {
    SCOPED_TRACE(states::color_checker_names[i]);
    const ColorChart& chart = color_chart(i);
    EXPECT_EQ(chart.rows(), cases[i].rows);
    EXPECT_EQ(chart.columns(), cases[i].columns);
    EXPECT_EQ(chart.patch_count(), cases[i].patches);
    EXPECT_EQ(chart.complete(), cases[i].carried.size() == cases[i].rows);
    const auto table = chart.table();
    ASSERT_EQ(table.size(), cases[i].rows);
    std::vector<std::size_t> carried;
    for (std::size_t r = 0; r < table.size(); ++r) {
      if (table[r].empty()) continue;
      carried.push_back(r);
      EXPECT_EQ(table[r].size(), cases[i].columns) << "row " << r;
    }
    EXPECT_EQ(carried, cases[i].carried);
    EXPECT_TRUE(chart.row(cases[i].rows).empty());
  }
  // An index out of range is the first chart, as the page without its choice.
  EXPECT_EQ(&color_chart(3), &color_chart(0));
}

TEST(ColorCharts, ReferenceValues) {
  const auto cc24 = color_chart(2).table();
  expect_patch(cc24.front().front(), 32.32f, 18.28f, 22.41f);
  expect_patch(cc24.back().back(), 18.29f, -0.40f, -1.39f);
  expect_patch(cc24[1][2], 47.73f, 52.83f, 21.86f);

  const auto sg96 = color_chart(1).table();
  expect_patch(sg96[0][0], 33.15f, 51.09f, -9.76f);
  expect_patch(sg96[0][11], 42.38f, 64.33f, 12.64f);
  expect_patch(sg96[3][0], 50.07f, -14.62f, -49.19f);
  expect_patch(sg96[3][11], 54.36f, 67.66f, 51.10f);

  const auto sg140 = color_chart(0).table();
  expect_patch(sg140[0][0], 96.71f, -0.62f, 2.06f);
  expect_patch(sg140[0][13], 96.79f, -0.67f, 1.97f);
  expect_patch(sg140[4][0], 8.17f, 0.15f, -0.65f);
  expect_patch(sg140[4][13], 49.80f, 0.11f, 0.67f);

  // The grey scales run from white to black with hardly any colour: a slipped digit or a row
  // out of place shows here.
  struct Scale {
    const std::vector<math::float3>& row;
    std::size_t first, last;
  };
  for (const Scale& s : {Scale{cc24[3], 0, 5}, Scale{sg96[3], 3, 8}, Scale{sg140[4], 4, 9}}) {
    EXPECT_GT(s.row[s.first][0], 96.0f);
    EXPECT_LT(s.row[s.last][0], 20.0f);
    for (std::size_t c = s.first; c <= s.last; ++c) {
      EXPECT_LT(std::abs(s.row[c][1]), 1.5f) << c;
      EXPECT_LT(std::abs(s.row[c][2]), 2.1f) << c;
      if (c > s.first) EXPECT_LT(s.row[c][0], s.row[c - 1][0]) << c;
    }
  }
  // The 96-patch target carries the first row of the 24 colours in its columns 4 to 9.
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_NEAR(sg96[0][c + 3][0], cc24[0][c][0], 0.5f) << c;
    EXPECT_NEAR(sg96[0][c + 3][1], cc24[0][c][1], 0.8f) << c;
    EXPECT_NEAR(sg96[0][c + 3][2], cc24[0][c][2], 0.8f) << c;
  }
}

TEST(ColorCharts, FlatLabTriplesOnlyForCompleteCharts) {
  struct Case {
    std::size_t chart;
    std::size_t patches;  // 0: not drawable
    float first, last_b;  // L* of the first patch, b* of the last
  };
  const Case cases[] = {{0, 140, 96.71f, 0.03f}, {1, 0, 0, 0}, {2, 24, 32.32f, -1.39f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart);
    const std::vector<float> flat = color_chart(c.chart).lab_triples();
    ASSERT_EQ(flat.size(), c.patches * 3);
    if (c.patches == 0) continue;
    EXPECT_FLOAT_EQ(flat[0], c.first);
    EXPECT_FLOAT_EQ(flat.back(), c.last_b);
  }
  // Row by row, left to right.
  const std::vector<float> cc24 = color_chart(2).lab_triples();
  EXPECT_FLOAT_EQ(cc24[3 * 6 + 0], 61.09f);
  const std::vector<float> sg140 = color_chart(0).lab_triples();
  EXPECT_FLOAT_EQ(sg140[3 * 14 * 4 + 0], 8.17f);  // row 5 starts with our black
  // Only the charts carried whole are drawable, in page order.
  EXPECT_EQ(complete_charts(), (std::vector<std::size_t>{0, 2}));
}

// The 140-patch chart's rows from the packaged description (converted at build time): its rows
// 1 and 5 against the values we carry for them, and the frame of white, grey and black patches
// around every row. A description read with rows and columns swapped, or converted without
// adapting its white, fails here.
TEST(ColorCharts, PackagedSg140RowsAgreeWithOursAndKeepTheFrame) {
  const auto ours = color_chart(0).table();
  double largest = 0, delta_e_sum = 0;
  int compared = 0;
  for (std::size_t r : {0u, 4u}) {
    const auto packaged = packaged_sg140_row(r);
    ASSERT_EQ(packaged.size(), 14u);
    for (std::size_t c = 0; c < 14; ++c) {
      const float d[3] = {packaged[c].l - ours[r][c][0], packaged[c].a - ours[r][c][1], packaged[c].b - ours[r][c][2]};
      for (float v : d) largest = std::max(largest, static_cast<double>(std::abs(v)));
      delta_e_sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      ++compared;
    }
  }
  // Measured 6.69 (a* of the blue patch, row 5 column 2) and a mean delta E of 1.99; the
  // description read as if its XYZ were relative to D50 gives 9.34 and 5.45.
  EXPECT_LT(largest, 7.0);
  EXPECT_LT(delta_e_sum / compared, 2.5);
  RecordProperty("largest_difference_rows_1_5", std::to_string(largest));
  RecordProperty("mean_delta_e_rows_1_5", std::to_string(delta_e_sum / compared));
  EXPECT_TRUE(packaged_sg140_row(10).empty());

  // The frame: the first and last patch of every row are neutral white, grey or black.
  for (std::size_t r = 0; r < 10; ++r) {
    for (std::size_t c : {0u, 13u}) {
      const math::float3& p = ours[r][c];
      EXPECT_LT(std::abs(p[1]), 1.5f) << r << "," << c;
      EXPECT_LT(std::abs(p[2]), 2.1f) << r << "," << c;
      const float l = p[0];
      EXPECT_TRUE(l > 90.0f || (l > 45.0f && l < 55.0f) || l < 10.0f) << r << "," << c << " L* " << l;
    }
  }
  // Row 2 holds the first row of the 24 colours in its columns 5 to 10, as the 96-patch
  // target holds them in its first row: the packaged rows are in place.
  const auto cc24 = color_chart(2).table();
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_NEAR(ours[1][c + 4][0], cc24[0][c][0], 2.5f) << c;
    EXPECT_NEAR(ours[1][c + 4][1], cc24[0][c][1], 4.0f) << c;
    EXPECT_NEAR(ours[1][c + 4][2], cc24[0][c][2], 4.0f) << c;
  }
}

}  // namespace
}  // namespace tessaran
