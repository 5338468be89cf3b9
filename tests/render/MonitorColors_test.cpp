// The "Monitor" page of the full edition through the test host: its parameters, the two
// displays kept exclusive by user edits (with the host answering every plug-in write by a
// nested instance-changed call), "Disable All Tools", and the false colours with their legend
// on rendered frames.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/EngineSettings.h"
#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

// Frames travel at half precision by default; neighbouring palette entries differ by far more.
constexpr float kHalf = 1e-3f;

// The palette entry whose colour the pixel holds (within the tolerance), or -1.
int entry_shown(const float* p, float tolerance) {
  const auto& palette = tessaran::processor::false_color_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (std::fabs(p[0] - palette[i].x) <= tolerance && std::fabs(p[1] - palette[i].y) <= tolerance &&
        std::fabs(p[2] - palette[i].z) <= tolerance)
      return static_cast<int>(i);
  }
  return -1;
}

TEST(MonitorColors, PageAndSwitchesAsTheHostSeesThem) {
  OfxStatus status = kOfxStatFailed;
  ofxhost::Effect* d = full_plugin().context_descriptor(kOfxImageEffectContextFilter, &status);
  ASSERT_EQ(status, kOfxStatOK);
  const ofxhost::Param* page = d->params().find("falseColorGroup");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->type(), std::string(kOfxParamTypePage));
  EXPECT_EQ(page->props().get_string(kOfxPropLabel), "Monitor");
  EXPECT_EQ(page->props().get_string(kOfxParamPropHint), "Monitor Group");
  EXPECT_EQ(page->props().get_strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"falseColorEnabled", "clippingColorsEnabled"}));

  struct Row {
    const char* id;
    const char* label;
    const char* short_label;
  };
  for (const Row& row : {Row{"falseColorEnabled", "False Color IRE, 16 zones", "Check False Colors"},
                         Row{"clippingColorsEnabled", "Clipping Indication", "Clipping Indication"}}) {
    SCOPED_TRACE(row.id);
    const ofxhost::Param* p = d->params().find(row.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), std::string(kOfxParamTypeBoolean));
    EXPECT_EQ(p->props().get_string(kOfxPropLabel), row.label);
    EXPECT_EQ(p->props().get_string(kOfxPropShortLabel), row.short_label);
    EXPECT_EQ(p->props().get_string(kOfxPropLongLabel), row.short_label);
    EXPECT_EQ(p->props().get_int(kOfxParamPropDefault), 0);
    EXPECT_EQ(p->props().get_int(kOfxParamPropAnimates), 0);
    EXPECT_EQ(p->props().get_int(kOfxParamPropEvaluateOnChange), 1);
  }

  // The shipped edition has no such page.
  ofxhost::Effect* shipped = plugin().context_descriptor(kOfxImageEffectContextFilter, &status);
  ASSERT_EQ(status, kOfxStatOK);
  EXPECT_EQ(shipped->params().find("falseColorGroup"), nullptr);
  EXPECT_EQ(shipped->params().find("falseColorEnabled"), nullptr);
}

TEST(MonitorColors, UserEditsKeepTheDisplaysExclusive) {
  auto instance = make_instance(full_plugin());
  auto state = [&] { return param_text(*instance, "falseColorEnabled") + "/" + param_text(*instance, "clippingColorsEnabled"); };
  // Each step is a user edit; the plug-in's own write of the other switch comes back nested.
  struct Step {
    const char* param;
    const char* value;
    const char* reason;
    const char* expected;  // false colours / clipping after the step
  };
  const Step steps[] = {
      {"clippingColorsEnabled", "true", kOfxChangeUserEdited, "false/true"},
      {"falseColorEnabled", "true", kOfxChangeUserEdited, "true/false"},
      {"clippingColorsEnabled", "true", kOfxChangeUserEdited, "false/true"},
      // Changes that are not user edits (a host restoring a project, another plug-in write)
      // may leave both on.
      {"falseColorEnabled", "true", kOfxChangePluginEdited, "true/true"},
      // Any user edit of one switch, also switching it off, then turns the other one off.
      {"falseColorEnabled", "false", kOfxChangeUserEdited, "false/false"},
      {"falseColorEnabled", "true", kOfxChangeUserEdited, "true/false"},
      {"falseColorEnabled", "false", kOfxChangeUserEdited, "false/false"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.param) + "=" + s.value + " by " + s.reason);
    ASSERT_EQ(instance->set_param(s.param, s.value, s.reason), kOfxStatOK);
    EXPECT_EQ(state(), s.expected);
  }
}

TEST(MonitorColors, DisableAllToolsSwitchesBothOff) {
  auto instance = make_instance(full_plugin());
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("falseColorEnabled", "true", kOfxChangePluginEdited), kOfxStatOK);
  ASSERT_EQ(instance->set_param("clippingColorsEnabled", "true", kOfxChangePluginEdited), kOfxStatOK);
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, "falseColorEnabled"), "false");
  EXPECT_EQ(param_text(*instance, "clippingColorsEnabled"), "false");
  // Every section is off: the frame passes through.
  const FloatImage source = ramp_frame(64, 40);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_LT(max_colour_difference(out.image, source), 1e-6f);
}

TEST(MonitorColors, FalseColoursWithTheirLegendOnARenderedFrame) {
  auto instance = make_instance(full_plugin());
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("falseColorEnabled", "true"), kOfxStatOK);
  const int w = 1920, h = 1080;
  const FloatImage grey = flat_frame(w, h, 0.5f);
  // The chain leaves mid grey as it is at the edition's defaults (no film profile in the store,
  // grain off), so the display shows it in band 7 (bands of 1 / (entries - 1)).
  constexpr int kGreyEntry = 7;
  // Through the host's OpenCL queue and through the plug-in's own pool: two contexts, each
  // with its own decode of the legend.
  for (bool opencl : {true, false}) {
    SCOPED_TRACE(opencl ? "host queue" : "pool queue");
    const Rendered out = render(*instance, grey, opencl);
    ASSERT_EQ(out.status, kOfxStatOK);
    // Mid grey is entry 7 wherever the legend is not.
    for (int x : {150, 960, 1919})
      for (int y : {0, 540, 1079})
        EXPECT_EQ(entry_shown(out.image.pixel(x, y), kHalf), kGreyEntry) << x << "," << y;
    // The bar: rows count from the bottom of the picture, entry 0 at the bottom of the bar and
    // entry 14 at its top, the bands in order between.
    EXPECT_EQ(entry_shown(out.image.pixel(96, 70), kHalf), kGreyEntry) << "below the bar";
    EXPECT_EQ(entry_shown(out.image.pixel(96, 80), kHalf), 0);
    EXPECT_EQ(entry_shown(out.image.pixel(96, 1000), kHalf), 14);
    int previous = 0;
    for (int y = 80; y <= 1000; ++y) {
      const int e = entry_shown(out.image.pixel(96, y), kHalf);
      ASSERT_GE(e, previous) << "row " << y;
      previous = e;
    }
    EXPECT_EQ(previous, 14);
  }

  // With the clipping indication on too (both on, as a plug-in write may leave them), the
  // legend's white labels reach the high threshold and turn red; the palette never does.
  auto red_pixels = [](const FloatImage& image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < 82; ++x) {
        const float* p = image.pixel(x, y);
        count += p[0] == 1.0f && p[1] == 0.0f && p[2] == 0.0f;
      }
    return count;
  };
  const Rendered alone = render(*instance, grey, false);
  ASSERT_EQ(instance->set_param("clippingColorsEnabled", "true", kOfxChangePluginEdited), kOfxStatOK);
  const Rendered both = render(*instance, grey, false);
  ASSERT_EQ(both.status, kOfxStatOK);
  EXPECT_EQ(red_pixels(alone.image), 0);
  EXPECT_GT(red_pixels(both.image), 100);
  EXPECT_EQ(entry_shown(both.image.pixel(960, 540), kHalf), kGreyEntry);
}

}  // namespace
}  // namespace render_test
