#pragma once
// Reference colours of the three colour-checker targets the colour-checker page offers, in its
// order: the 140-patch "SG140, R0 (Velmar Lab)", the 96-patch "SG96, R0 (Velmar Lab)" and the
// 24-patch "CC24 Passport". Each chart is a grid of rows (top to bottom) of patches (left to
// right); a patch is CIE L*a*b* (D50, L* on 0 .. 100) in the x, y, z of a float3.
//
// The 24-patch chart is carried whole. The 140-patch chart carries its rows 1 and 5 as our own
// literal values and its other eight rows from the target's packaged description (Debian
// argyll-ref, ColorCheckerSG.ti2), converted to L*a*b* (D50) at build time
// (tools/color_charts). Of the 96-patch chart only rows 1 and 4 are carried: no packaged
// description of that target exists, and values borrowed from another maker's target would only
// pretend to be these; it stays incomplete and the page does not offer it. A chart reports which
// rows it carries; the grid shape is always the target's.
//
// The values are constant data in the module's read-only section: nothing to build at load
// and nothing to free at exit, so any thread may read them at any time.
#include <cstddef>
#include <span>
#include <vector>

#include "common/Math.h"

namespace tessaran {

struct LabPatch {
  float l;
  float a;
  float b;
};

// One carried row: its position in the grid (0 = top) and its patches left to right.
struct ChartRow {
  std::size_t index;
  std::span<const LabPatch> patches;
};

class ColorChart {
 public:
  constexpr ColorChart(std::size_t rows, std::size_t columns, std::span<const ChartRow> carried)
      : rows_(rows), columns_(columns), carried_(carried) {}

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  std::size_t patch_count() const { return rows_ * columns_; }

  // The rows whose reference values are carried, top to bottom.
  std::span<const ChartRow> carried_rows() const { return carried_; }
  bool complete() const { return carried_.size() == rows_; }

  // Row `index` (0 = top) left to right; empty when that row is not carried or out of range.
  std::vector<math::float3> row(std::size_t index) const;
  // The whole grid as rows of patches; rows that are not carried are empty.
  std::vector<std::vector<math::float3>> table() const;

  // L*, a*, b* of every patch, row by row: the form a chart-drawing kernel takes together with
  // rows() and columns(). Empty unless the chart is complete, so no drawing shows invented
  // patches.
  std::vector<float> lab_triples() const;

 private:
  std::size_t rows_;
  std::size_t columns_;
  std::span<const ChartRow> carried_;
};

inline constexpr std::size_t kColorChartCount = 3;

// Chart `index` in the order of the page's choice and of `states::color_checker_names` (the
// State's colour-checker target); an index out of range gives the first chart, as the page does
// without its choice.
const ColorChart& color_chart(std::size_t index);

// Indices of the complete charts, in page order: the charts a drawing can show.
std::vector<std::size_t> complete_charts();

// Row `index` (0 = top, 0 .. 9) of the 140-patch target's packaged description as converted at
// build time, all ten rows, including the two the chart carries from its own values (so the
// two sources can be compared); empty out of range.
std::span<const LabPatch> packaged_sg140_row(std::size_t index);

}  // namespace tessaran
