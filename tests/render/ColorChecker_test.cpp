// The colour-checker generator of the full edition through the test host: with every other
// tool off, the chosen chart is what reaches the output, patch by patch, whatever the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/assets/ColorCharts.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

// Lab (L*, a*, b*) to the RGB the generator writes: the D65 white and sRGB primaries and curve
// of the engine's shared conversion, clamped to 0 .. 1.
std::array<double, 3> lab_to_rgb(double l, double a, double b) {
  const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  const auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
  const double x = inv(fx) * 0.95047, y = inv(fy), z = inv(fz) * 1.08883;
  const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                         0.0557 * x - 0.2040 * y + 1.0570 * z};
  std::array<double, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const double c = lin[k] > 0.0031308 ? 1.055 * std::pow(lin[k], 1.0 / 2.4) - 0.055 : 12.92 * lin[k];
    out[k] = std::clamp(c, 0.0, 1.0);
  }
  return out;
}

// Every tool off ("Disable All Tools" leaves the generator as it is), full precision, then the
// generator on with the page's option.
std::unique_ptr<ofxhost::Instance> chart_instance(int option) {
  auto instance = make_instance(plugin_at(full_bundle_path()));
  EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("cc_Selector", std::to_string(option)), kOfxStatOK);
  EXPECT_EQ(instance->set_param("cc_Enabled", "true"), kOfxStatOK);
  return instance;
}

TEST(ColorCheckerRender, TheChosenChartReachesTheOutputWithEveryOtherToolOff) {
  struct Case {
    int option;        // position in the page's choice
    std::size_t chart;  // index in the State's list
    int width, height;
  };
  const Case cases[] = {{0, 0, 700, 400}, {1, 2, 480, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    auto instance = chart_instance(c.option);
    const FloatImage source = ramp_frame(c.width, c.height);
    const Rendered out = render(*instance, source, false);
    ASSERT_EQ(out.status, kOfxStatOK);
    const tessaran::ColorChart& chart = tessaran::color_chart(c.chart);
    const auto table = chart.table();
    double worst = 0;
    for (std::size_t r = 0; r < chart.rows(); ++r) {
      for (std::size_t col = 0; col < chart.columns(); ++col) {
        // The patch's centre; the table's first row is at the top of the picture (OFX rows run
        // bottom-up).
        const int x = static_cast<int>((col + 0.5) * c.width / chart.columns());
        const int y = c.height - 1 - static_cast<int>((r + 0.5) * c.height / chart.rows());
        const auto& lab = table[r][col];
        const auto want = lab_to_rgb(lab[0], lab[1], lab[2]);
        const float* got = out.image.pixel(x, y);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
        EXPECT_EQ(got[3], 1.0f) << r << "," << col;
      }
    }
    EXPECT_LT(worst, 1e-3) << "largest channel difference at a patch centre";
    // The source is gone everywhere: nothing of the ramp's alpha (0.25 .. 1) is left.
    for (std::size_t i = 3; i < out.image.pixels.size(); i += 4) ASSERT_EQ(out.image.pixels[i], 1.0f) << i / 4;
  }

  // Switched off again, the source passes untouched.
  auto instance = chart_instance(1);
  ASSERT_EQ(instance->set_param("cc_Enabled", "false"), kOfxStatOK);
  const FloatImage source = ramp_frame(160, 90);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_LT(max_colour_difference(out.image, source), 1e-6f);
}

}  // namespace
}  // namespace render_test
