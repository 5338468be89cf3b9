#include "framework/assets/ColorCharts.h"

namespace tessaran {

namespace {

// kSg140Packaged[10][14], made at build time from the packaged description.
#include "ColorChartSg140.inc"

// ---- "CC24 Passport": 4 rows of 6; row 4 is the grey scale from white to black.
constexpr LabPatch kCc24[4][6] = {
    {{32.32f, 18.28f, 22.41f}, {63.18f, 21.31f, 19.65f}, {46.05f, -3.91f, -25.29f}, {38.60f, -16.40f, 28.80f},
     {51.81f, 9.02f, -26.20f}, {69.05f, -33.93f, -0.92f}},
    {{61.09f, 37.72f, 71.71f}, {35.17f, 13.07f, -50.51f}, {47.73f, 52.83f, 21.86f}, {22.83f, 27.79f, -25.43f},
     {70.74f, -24.11f, 64.14f}, {69.80f, 19.62f, 78.38f}},
    {{20.32f, 20.72f, -57.78f}, {52.19f, -43.43f, 37.01f}, {37.71f, 63.42f, 40.47f}, {80.93f, 4.10f, 88.03f},
     {48.51f, 57.15f, -13.84f}, {47.90f, -31.56f, -30.85f}},
    {{96.67f, -1.22f, 1.01f}, {79.71f, 0.05f, 0.09f}, {65.50f, -0.18f, -0.35f}, {49.67f, -0.03f, 0.19f},
     {35.84f, -0.15f, -0.59f}, {18.29f, -0.40f, -1.39f}},
};
constexpr ChartRow kCc24Rows[] = {{0, kCc24[0]}, {1, kCc24[1]}, {2, kCc24[2]}, {3, kCc24[3]}};

// ---- "SG96, R0 (Velmar Lab)": 8 rows of 12. Row 1 holds the first row of the 24-patch colours
// in its columns 4 to 9, row 4 the grey scale in the same columns.
constexpr LabPatch kSg96Row1[12] = {
    {33.15f, 51.09f, -9.76f}, {21.76f, 18.77f, -17.90f}, {84.20f, -1.76f, -9.15f}, {32.39f, 18.35f, 22.71f},
    {63.30f, 21.27f, 19.50f}, {46.19f, -3.99f, -25.33f}, {38.71f, -16.61f, 28.92f}, {51.84f, 9.31f, -26.89f},
    {69.12f, -34.09f, -1.05f}, {85.25f, 10.49f, 17.80f},  {22.23f, 35.12f, 11.02f}, {42.38f, 64.33f, 12.64f},
};
constexpr LabPatch kSg96Row4[12] = {
    {50.07f, -14.62f, -49.19f}, {59.73f, -16.72f, -32.54f}, {85.16f, 13.82f, 7.74f}, {96.84f, -1.25f, 1.15f},
    {79.97f, 0.09f, 0.14f},     {65.67f, -0.18f, -0.24f},   {49.75f, -0.03f, 0.12f}, {35.88f, -0.19f, -0.54f},
    {18.07f, -0.42f, -1.37f},   {83.45f, -12.64f, -9.52f},  {62.41f, 37.19f, 17.81f}, {54.36f, 67.66f, 51.10f},
};
constexpr ChartRow kSg96Rows[] = {{0, kSg96Row1}, {3, kSg96Row4}};

// ---- "SG140, R0 (Velmar Lab)": 10 rows of 14, framed by white, middle grey and black patches
// (row 1 is all frame); row 5 holds the grey scale in its columns 5 to 10. Rows 1 and 5 are ours;
// the other rows come from the packaged description (its white frame patches are about 1.8 L*
// darker than ours).
constexpr LabPatch kSg140Row1[14] = {
    {96.71f, -0.62f, 2.06f}, {49.70f, 0.12f, 0.68f}, {8.13f, 0.15f, -0.76f}, {96.79f, -0.66f, 1.99f},
    {49.79f, 0.13f, 0.66f},  {8.09f, 0.19f, -0.69f}, {96.70f, -0.66f, 1.97f}, {49.74f, 0.14f, 0.68f},
    {8.10f, 0.19f, -0.93f},  {96.69f, -0.67f, 1.95f}, {49.72f, 0.12f, 0.64f}, {8.08f, 0.13f, -0.81f},
    {49.71f, 0.12f, 0.62f},  {96.79f, -0.67f, 1.97f},
};
constexpr LabPatch kSg140Row5[14] = {
    {8.17f, 0.15f, -0.65f},  {49.56f, -13.90f, -49.65f}, {60.13f, -17.88f, -32.08f}, {85.26f, 13.37f, 7.95f},
    {96.78f, -0.66f, 2.01f}, {79.65f, -0.08f, 0.62f},    {65.22f, -0.27f, 0.16f},    {49.71f, 0.12f, 0.69f},
    {34.85f, -0.21f, 0.73f}, {15.43f, -0.24f, -0.25f},   {83.63f, -12.47f, -8.89f},  {62.20f, 37.45f, 18.18f},
    {53.13f, 68.44f, 49.57f}, {49.80f, 0.11f, 0.67f},
};
constexpr ChartRow kSg140Rows[] = {
    {0, kSg140Row1},        {1, kSg140Packaged[1]}, {2, kSg140Packaged[2]}, {3, kSg140Packaged[3]},
    {4, kSg140Row5},        {5, kSg140Packaged[5]}, {6, kSg140Packaged[6]}, {7, kSg140Packaged[7]},
    {8, kSg140Packaged[8]}, {9, kSg140Packaged[9]},
};

constexpr ColorChart kCharts[kColorChartCount] = {
    ColorChart(10, 14, kSg140Rows),  // "SG140, R0 (Velmar Lab)"
    ColorChart(8, 12, kSg96Rows),    // "SG96, R0 (Velmar Lab)"
    ColorChart(4, 6, kCc24Rows),     // "CC24 Passport"
};

math::float3 to_float3(const LabPatch& p) { return math::float3(p.l, p.a, p.b); }

}  // namespace

std::vector<math::float3> ColorChart::row(std::size_t index) const {
  std::vector<math::float3> out;
  for (const ChartRow& r : carried_) {
    if (r.index != index) continue;
    out.reserve(r.patches.size());
    for (const LabPatch& p : r.patches) out.push_back(to_float3(p));
  }
  return out;
}

std::vector<std::vector<math::float3>> ColorChart::table() const {
  std::vector<std::vector<math::float3>> out;
  out.reserve(rows_);
  for (std::size_t i = 0; i < rows_; ++i) out.push_back(row(i));
  return out;
}

std::vector<float> ColorChart::lab_triples() const {
  std::vector<float> out;
  if (!complete()) return out;
  out.reserve(patch_count() * 3);
  for (const ChartRow& r : carried_) {
    for (const LabPatch& p : r.patches) out.insert(out.end(), {p.l, p.a, p.b});
  }
  return out;
}

const ColorChart& color_chart(std::size_t index) { return kCharts[index < kColorChartCount ? index : 0]; }

std::vector<std::size_t> complete_charts() {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < kColorChartCount; ++i)
    if (kCharts[i].complete()) out.push_back(i);
  return out;
}

std::span<const LabPatch> packaged_sg140_row(std::size_t index) {
  if (index >= std::size(kSg140Packaged)) return {};
  return kSg140Packaged[index];
}

}  // namespace tessaran
