/*
 * Checks the device colour functions against known values and host formulas. Each Row gives the
 * probe's selector, an input triple and the expected triple; kernel_probe_color runs once per row,
 * and the fourth channel, 0.5, must come back unchanged. A second test checks the float_construct
 * bit formula on the host. A third compares the sixteen-lane and one-colour HSV conversions with
 * double-precision textbook versions over a 9 x 9 x 9 grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/support/GpuTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// which selects the probe's function. tolerance is scaled by max(1, |expected|), so it is absolute
// below 1 and relative above.
struct Row {
  int which;
  std::array<float, 3> in;
  std::array<float, 3> expected;
  float tolerance;
  const char* what;
};

// Kernel-side colour functions against published values (CIE Lab of the sRGB primaries,
// BT.601 studio-range YUV, BT.709 / BT.2020 / sRGB transfer values, ACEScct of mid grey).
TEST(ColorFunctions, MatchPublishedValues) {
  // The ACEScct value of 0.18, shared by the rows that go to or from mid grey.
  const float cct_grey = 0.4135884f;
  const std::vector<Row> rows = {
      {0, {1, 1, 1}, {95.05f, 100.0f, 108.9f}, 0.01f, "sRGB white to XYZ"},
      {1, {95.05f, 100.0f, 108.9f}, {1, 1, 1}, 1e-3f, "XYZ of white to sRGB"},
      {1, {200, -50, 300}, {1, 0, 1}, 1e-6f, "XYZ to sRGB clamps"},
      {2, {1, 0, 0}, {53.24f, 80.09f, 67.20f}, 0.02f, "sRGB red to Lab"},
      {2, {0, 1, 0}, {87.73f, -86.18f, 83.18f}, 0.03f, "sRGB green to Lab"},
      {2, {0, 0, 1}, {32.30f, 79.19f, -107.86f}, 0.03f, "sRGB blue to Lab"},
      {3, {53.2408f, 80.0925f, 67.2032f}, {1, 0, 0}, 2e-3f, "Lab of red back to sRGB"},
      {4, {53.24f, 80.09f, 67.20f}, {53.24f, 104.55f, 40.0f}, 0.02f, "Lab of red to LCh"},
      {4, {50, 0, 0}, {50, 0, 360}, 1e-4f, "grey has hue 360"},
      {5, {53.24f, 104.55f, 40.0f}, {53.24f, 80.09f, 67.20f}, 0.02f, "LCh to Lab"},
      {6, {1, 0, 0}, {0, 1, 1}, 1e-5f, "red to HSV"},
      {6, {0.5f, 0.25f, 0.75f}, {0.75f, 2.0f / 3.0f, 0.75f}, 1e-5f, "violet to HSV"},
      {7, {0.75f, 2.0f / 3.0f, 0.75f}, {0.5f, 0.25f, 0.75f}, 1e-5f, "HSV to violet"},
      {8, {255, 255, 255}, {235, 128, 128}, 0.01f, "white to studio YUV"},
      {8, {0, 0, 0}, {16, 128, 128}, 1e-4f, "black to studio YUV"},
      {9, {235, 128, 128}, {254.92f, 254.92f, 254.92f}, 0.01f, "studio white back"},
      {10, {1, 1, 1}, {1, 0, 0}, 1e-4f, "white to normalised YUV"},
      {11, {0.5f, 0.1f, -0.2f}, {0.27203f, 0.57666f, 0.70321f}, 1e-4f, "normalised YUV to RGB"},
      {12, {0.18f, 0.01f, 1.0f}, {0.409008f, 0.045f, 1.0f}, 1e-4f, "BT.709 OETF"},
      {13, {0.409008f, 0.045f, 1.0f}, {0.18f, 0.01f, 1.0f}, 1e-4f, "BT.709 inverse"},
      {14, {0.5f, 0.0181f, 1.0f}, {0.705435f, 0.08145f, 1.0f}, 1e-4f, "BT.2020 OETF"},
      {15, {0.705435f, 0.05f, 1.0f}, {0.5f, 0.05f / 4.5f, 1.0f}, 1e-4f, "BT.2020 inverse"},
      {16, {0.18f, 0.002f, 1.0f}, {0.461356f, 0.02584f, 1.0f}, 1e-4f, "sRGB encode"},
      {17, {0.5f, 0.02584f, 1.0f}, {0.214041f, 0.002f, 1.0f}, 1e-4f, "sRGB decode"},
      {18, {0.18f, 0.0078125f, 0.0f}, {cct_grey, 0.155251141552511f, 0.0729055341958355f}, 2e-6f, "ACEScct"},
      {19, {cct_grey, 0.155251141552511f, 1.4679963120447153f}, {0.18f, 0.0078125f, 65504.0f}, 2e-6f,
       "ACEScct to ACEScg"},
      {20, {0.18f, 0.18f, 0.18f}, {cct_grey, cct_grey, cct_grey}, 2e-4f, "AP0 grey to ACEScct"},
      {21, {cct_grey, cct_grey, cct_grey}, {0.18f, 0.18f, 0.18f}, 2e-4f, "ACEScct grey to AP0"},
      {22, {1, 1, 1}, {0.95046f, 1.0f, 1.08906f}, 1e-4f, "linear Rec.709 white to XYZ (D65)"},
      {23, {0, 0, 1}, {0, 0, 2}, 0.0f, "hash(0), float_construct(0), linear_log forward"},
      {24, {2, 0, 0}, {1, 1, 0}, 0.0f, "linear_log inverse, texel boundaries"},
      {25, {1, 0, -1}, {-2, -2, -2}, 0.0f, "3x3 rows times vector"},
      {26, {1, 1, 1}, {3, 7, 1}, 1e-6f, "2x2 product and luma"},
  };
  std::vector<float> input;
  // Four floats per row, so row i sits at input[i * 4] and each buffer is 16 bytes.
  for (const Row& row : rows) input.insert(input.end(), {row.in[0], row.in[1], row.in[2], 0.5f});
  // One probe serves every row; only the buffers and the selector change between dispatches.
  Function probe(gpu_queue(), "kernel_probe_color", true, test::probe_library_path());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    auto in = MemoryHolder::Make(gpu_queue(), &input[i * 4], 16);
    auto out = MemoryHolder::Make(gpu_queue(), nullptr, 16);
    probe.execute([&](CommandEncoder& e) {
      e.bind_memory(in, 0);
      e.bind_memory(out, 1);
      e.bind_value(std::int32_t{row.which}, 2);
      // Binding 3 is the number of colours, here one, matching the single-item dispatch.
      e.bind_value(std::int32_t{1}, 3);
      return CommandEncoder::Size{1, 1, 1};
    });
    float result[4];
    // A true result from get_contents fails the test at once, before unread values are compared.
    ASSERT_FALSE(out->get_contents(result, sizeof(result)));
    for (int c = 0; c < 3; ++c) {
      // Example: the Lab blue row expects -107.86 with tolerance 0.03, which allows about 3.24.
      const float scale = std::max(1.0f, std::fabs(row.expected[c]));
      EXPECT_NEAR(result[c], row.expected[c], row.tolerance * scale) << "component " << c;
    }
    EXPECT_EQ(result[3], 0.5f);
  }
}

TEST(ColorFunctions, FloatConstructAndHashEdges) {
  // float_construct of all ones is the largest value below 1: checked through the host formula
  // the kernel documents, on the same bits.
  const std::uint32_t m = 0xFFFFFFFFu;
  float v;
  // Setting the exponent field of 1.0f over the low 23 bits gives a float in [1, 2). With all 23
  // bits set that is 2 - 2^-23, so subtracting 1 gives 1 - 2^-23.
  const std::uint32_t b = (m & 0x007FFFFFu) | 0x3F800000u;
  std::memcpy(&v, &b, 4);
  EXPECT_EQ(v - 1.0f, 1.0f - std::ldexp(1.0f, -23));
}

}  // namespace
}  // namespace tessaran

namespace tessaran {
namespace {

// Textbook HSV (hue in turns), the reference of the kernels' branch-free forms.
std::array<double, 3> host_rgb2hsv(double r, double g, double b) {
  // Hue follows the largest channel, tested in the order red, green, blue, so ties take the
  // earlier one. It is divided by 6 into turns, and a negative hue wraps by adding 1. Example:
  // (0.5, 0.25, 0.75) has blue largest and d = 0.5, so h = 0.25 / 0.5 + 4 = 4.5, which is 0.75
  // after dividing by 6; s is 2/3 and v is 0.75.
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = 0.0;
  if (d > 0.0) {
    if (mx == r) h = (g - b) / d;
    else if (mx == g) h = (b - r) / d + 2.0;
    else h = (r - g) / d + 4.0;
    h /= 6.0;
    if (h < 0.0) h += 1.0;
  }
  return {h, mx > 0.0 ? d / mx : 0.0, mx};
}

std::array<double, 3> host_hsv2rgb(double h, double s, double v) {
  // fmod and the fix-up bring any hue into [0, 6), so the sector i is 0 to 5. A hue of 1 lands in
  // sector 0, the same as a hue of 0.
  double h6 = std::fmod(h * 6.0, 6.0);
  if (h6 < 0.0) h6 += 6.0;
  const int i = static_cast<int>(std::floor(h6));
  const double f = h6 - i, p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
  switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

// The sixteen-lane HSV conversions (the defringe's mask runs on them) and the one-colour forms
// against the textbook formulas, over a grid of colours with every channel order, ties and greys.
TEST(ColorFunctions, HsvOnSixteenLanesAndOneColourMatchTheTextbook) {
  const float steps[] = {0.0f, 0.05f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.95f, 1.0f};
  std::vector<std::array<float, 3>> colours;
  for (float r : steps)
    for (float g : steps)
      for (float b : steps) colours.push_back({r, g, b});
  while (colours.size() % 16 != 0) colours.push_back({0.3f, 0.3f, 0.3f});
  // Planes of sixteen: red, green, blue of each group of sixteen colours.
  std::vector<float> planes(colours.size() * 3);
  for (std::size_t k = 0; k < colours.size(); ++k)
    for (int c = 0; c < 3; ++c) planes[(k / 16) * 48 + c * 16 + k % 16] = colours[k][c];
  // Two output planes come back in the same layout: out[0] is HSV and out[1] is RGB.
  const auto out = test::run_strip_probe("kernel_probe_hsv16", planes, 2);
  const auto lane = [&](const std::vector<float>& v, std::size_t k, int c) { return v[(k / 16) * 48 + c * 16 + k % 16]; };

  // The one-colour forms, through the colour probe.
  std::vector<float> quads;
  for (const auto& c : colours) quads.insert(quads.end(), {c[0], c[1], c[2], 1.0f});
  const auto single = [&](int which) {
    // Each call builds its own buffers and probe and runs one dispatch over all the colours, four
    // floats each.
    auto in = MemoryHolder::Make(gpu_queue(), quads.data(), quads.size() * sizeof(float));
    auto result = MemoryHolder::Make(gpu_queue(), nullptr, quads.size() * sizeof(float));
    Function probe(gpu_queue(), "kernel_probe_color", true, test::probe_library_path());
    probe.execute([&](CommandEncoder& e) {
      e.bind_memory(in, 0);
      e.bind_memory(result, 1);
      e.bind_value(std::int32_t{which}, 2);
      e.bind_value(static_cast<std::int32_t>(colours.size()), 3);
      return CommandEncoder::Size{colours.size(), 1, 1};
    });
    std::vector<float> values(quads.size());
    EXPECT_FALSE(result->get_contents(values.data(), values.size() * sizeof(float)));
    return values;
  };
  // Selectors 6 and 7 are the same RGB-to-HSV and HSV-to-RGB functions used in the
  // published-values rows.
  const auto hsv1 = single(6), rgb1 = single(7);

  for (std::size_t k = 0; k < colours.size(); ++k) {
    const auto& c = colours[k];
    SCOPED_TRACE(testing::Message() << "colour " << c[0] << " " << c[1] << " " << c[2]);
    const auto hsv = host_rgb2hsv(c[0], c[1], c[2]);
    // The same triple is also read as HSV, so the inverse is checked over the grid, including hues
    // 0 and 1.
    const auto rgb = host_hsv2rgb(c[0], c[1], c[2]);
    for (int i = 0; i < 3; ++i) {
      // A hue of 1 is the hue 0.
      const double hue_wrap = (i == 0 && std::fabs(lane(out[0], k, 0) - 1.0) < 1e-5) ? 1.0 : 0.0;
      // Only the hue is unwrapped, and only when the device returns a value near 1 for it.
      EXPECT_NEAR(lane(out[0], k, i) - hue_wrap, hsv[i], 2e-6) << "sixteen lanes, HSV component " << i;
      const double single_wrap = (i == 0 && std::fabs(hsv1[4 * k] - 1.0) < 1e-5) ? 1.0 : 0.0;
      EXPECT_NEAR(hsv1[4 * k + i] - single_wrap, hsv[i], 2e-6) << "one colour, HSV component " << i;
      EXPECT_NEAR(lane(out[1], k, i), rgb[i], 2e-6) << "sixteen lanes, RGB component " << i;
      EXPECT_NEAR(rgb1[4 * k + i], rgb[i], 2e-6) << "one colour, RGB component " << i;
    }
  }
}

}  // namespace
}  // namespace tessaran
