// The "LUT Generator", "Blur" and "Color Checker Generator" pages of the full edition through
// the test host: the parameters as the host sees them, the blur gang with the host answering
// every plug-in write by a nested instance-changed call, "Disable All Tools", and the blur and
// colour-checker records of the State each frame renders from (reported by the probe module,
// since neither record reaches a preset file or a pixel).
#include <gtest/gtest.h>

#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

void expect_labels(const ofxhost::Param& p, const std::string& label) {
  EXPECT_EQ(p.props().get_string(kOfxPropLabel), label);
  EXPECT_EQ(p.props().get_string(kOfxPropShortLabel), label);
  EXPECT_EQ(p.props().get_string(kOfxPropLongLabel), label);
}

TEST(ToolPages, PagesInOrderWithTheirLabels) {
  auto& params = full_descriptor().params();
  struct Page {
    const char* id;
    const char* label;
    const char* hint;
    std::vector<std::string> children;
  };
  const Page pages[] = {
      {"exportGroup", "LUT Generator", "LUT Generator Group",
       {"exportDisableInputTransform", "sizeSelector", "exportButton"}},
      {"blurGroup", "Blur", "Blur",
       {"blurRRadius", "blurGRadius", "blurBRadius", "blurGang", "blurEnabled", "blurLegacy"}},
      {"cc_Group", "Color Checker Generator", "Color Checker Group", {"cc_Selector", "cc_Enabled"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.id);
    const ofxhost::Param* p = params.find(page.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), std::string(kOfxParamTypePage));
    expect_labels(*p, page.label);
    EXPECT_EQ(p->props().get_string(kOfxParamPropHint), page.hint);
    EXPECT_EQ(p->props().get_strings(kOfxParamPropPageChild), page.children);
    for (const auto& child : page.children) {
      ASSERT_NE(params.find(child), nullptr) << child;
      EXPECT_EQ(params.find(child)->props().get_string(kOfxParamPropParent), "") << child;
    }
  }

  // The shipped edition has none of them.
  OfxStatus status = kOfxStatFailed;
  ofxhost::Effect* shipped = plugin().context_descriptor(kOfxImageEffectContextFilter, &status);
  ASSERT_EQ(status, kOfxStatOK);
  for (const char* id : {"exportGroup", "exportButton", "blurGroup", "blurRRadius", "cc_Group", "cc_Selector"}) {
    EXPECT_EQ(shipped->params().find(id), nullptr) << id;
  }
}

TEST(ToolPages, ExportParameters) {
  auto& params = full_descriptor().params();
  const ofxhost::Param* disable = params.find("exportDisableInputTransform");
  ASSERT_NE(disable, nullptr);
  EXPECT_EQ(disable->type(), std::string(kOfxParamTypeBoolean));
  expect_labels(*disable, "Disable Input Transform");
  EXPECT_EQ(disable->props().get_int(kOfxParamPropDefault), 0);
  // Neither setting changes a frame: no render when they are edited.
  EXPECT_EQ(disable->props().get_int(kOfxParamPropEvaluateOnChange), 0);
  EXPECT_EQ(disable->props().get_int(kOfxParamPropAnimates), 0);

  const ofxhost::Param* size = params.find("sizeSelector");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->type(), std::string(kOfxParamTypeChoice));
  expect_labels(*size, "LUT Size");
  EXPECT_EQ(size->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Small (17x17x17)", "Normal (33x33x33)"}));
  EXPECT_EQ(size->props().get_string(kOfxParamPropHint),
            "LUT Size\n\nSmall (17x17x17): Small (17x17x17)\nNormal (33x33x33): Normal (33x33x33)");
  EXPECT_EQ(size->props().get_int(kOfxParamPropDefault), 0);
  EXPECT_EQ(size->props().get_int(kOfxParamPropEvaluateOnChange), 0);
  EXPECT_EQ(size->props().get_int(kOfxParamPropAnimates), 0);

  const ofxhost::Param* button = params.find("exportButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->type(), std::string(kOfxParamTypePushButton));
  expect_labels(*button, "Export LUT");
  EXPECT_EQ(button->props().get_string(kOfxParamPropHint),
            "LUT includes all currently enabled plugin settings (except Grain, Bloom, Halation and Vignette effects).");
}

TEST(ToolPages, BlurAndColorCheckerParameters) {
  auto& params = full_descriptor().params();
  struct Radius {
    const char* id;
    const char* label;
    const char* hint;
  };
  for (const Radius& r : {Radius{"blurRRadius", "Red Radius", "Apply Blur Red Channel"},
                          Radius{"blurGRadius", "Green Radius", "Apply Blur Green Channel"},
                          Radius{"blurBRadius", "Blue Radius", "Apply Blur Blue Channel"}}) {
    SCOPED_TRACE(r.id);
    const ofxhost::Param* p = params.find(r.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), std::string(kOfxParamTypeDouble));
    expect_labels(*p, r.label);
    EXPECT_EQ(p->props().get_string(kOfxParamPropHint), r.hint);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropDefault), 4);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropMin), 0);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropMax), 120);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropDisplayMin), 0);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropDisplayMax), 120);
    EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropIncrement), 1);
    EXPECT_EQ(p->props().get_string(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
    EXPECT_EQ(p->props().get_int(kOfxParamPropEvaluateOnChange), 1);
  }
  struct Switch {
    const char* id;
    const char* label;
    int default_value;
  };
  // The full edition's default-enable mask (0x100) is not the blur bit alone: blur starts off.
  for (const Switch& s : {Switch{"blurGang", "Gang", 1}, Switch{"blurEnabled", "Enabled", 0},
                          Switch{"blurLegacy", "Legacy", 0}, Switch{"cc_Enabled", "Enabled", 0}}) {
    SCOPED_TRACE(s.id);
    const ofxhost::Param* p = params.find(s.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type(), std::string(kOfxParamTypeBoolean));
    expect_labels(*p, s.label);
    EXPECT_EQ(p->props().get_int(kOfxParamPropDefault), s.default_value);
    EXPECT_EQ(p->props().get_int(kOfxParamPropEvaluateOnChange), 1);
    EXPECT_EQ(p->props().get_int(kOfxParamPropAnimates), 0);
  }

  const ofxhost::Param* chart = params.find("cc_Selector");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->type(), std::string(kOfxParamTypeChoice));
  expect_labels(*chart, "CC Type");
  // Only the charts carried whole: the 96-patch target has no complete reference.
  EXPECT_EQ(chart->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"SG140, R0 (Velmar Lab)", "CC24 Passport"}));
  EXPECT_EQ(chart->props().get_string(kOfxParamPropHint),
            "CC Type\n\nSG140, R0 (Velmar Lab): SG140, R0 (Velmar Lab)\nCC24 Passport: CC24 Passport");
  EXPECT_EQ(chart->props().get_int(kOfxParamPropDefault), 0);
  EXPECT_EQ(chart->props().get_int(kOfxParamPropAnimates), 0);
  EXPECT_EQ(chart->props().get_int(kOfxParamPropEvaluateOnChange), 1);
}

TEST(ToolPages, GangedRadiiFollowAUserEditOfAnyOfThem) {
  auto instance = make_instance(full_plugin());
  auto radii = [&] {
    return param_text(*instance, "blurRRadius") + "/" + param_text(*instance, "blurGRadius") + "/" +
           param_text(*instance, "blurBRadius");
  };
  struct Step {
    const char* param;
    const char* value;
    const char* reason;
    const char* expected;  // red / green / blue after the step
  };
  // Each step goes through the host, which answers the plug-in's own writes with nested
  // instance-changed calls (reason plug-in edited) that must not move the gang again.
  const Step steps[] = {
      {"blurGRadius", "10", kOfxChangeUserEdited, "10/10/10"},
      {"blurBRadius", "2.5", kOfxChangeUserEdited, "2.5/2.5/2.5"},
      {"blurRRadius", "120", kOfxChangeUserEdited, "120/120/120"},
      // Not a user edit (a host restoring a project, a plug-in write): only that radius.
      {"blurRRadius", "7", kOfxChangePluginEdited, "7/120/120"},
      {"blurGang", "false", kOfxChangeUserEdited, "7/120/120"},
      {"blurGRadius", "30", kOfxChangeUserEdited, "7/30/120"},
      // Switching the gang on leaves unequal radii as they are, until the next radius edit.
      {"blurGang", "true", kOfxChangeUserEdited, "7/30/120"},
      {"blurBRadius", "60", kOfxChangeUserEdited, "60/60/60"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.param) + "=" + s.value + " by " + s.reason);
    ASSERT_EQ(instance->set_param(s.param, s.value, s.reason), kOfxStatOK);
    EXPECT_EQ(radii(), s.expected);
  }
}

// The probe module's report of the State a frame rendered from.
std::string rendered_state(ofxhost::Instance& instance) {
  ofxhost::Host::instance().clear_messages();
  const Rendered out = render(instance, ramp_frame(16, 8), false);
  EXPECT_EQ(out.status, kOfxStatOK);
  std::string report;
  for (const auto& m : ofxhost::Host::instance().messages()) {
    if (m.id == "state") report = m.text;
  }
  return report;
}

TEST(ToolPages, FramesRenderFromTheBlurAndChartSettings) {
  // A moving source: the host hands every render to the plug-in, none is taken from its cache.
  ofxhost::InstanceOptions options;
  options.source_frame_varying = true;
  auto instance = std::make_unique<ofxhost::Instance>(plugin_at(TESSARAN_COMPANION_PROBE_FULL),
                                                      kOfxImageEffectContextFilter, options);
  ASSERT_EQ(instance->status(), kOfxStatOK);
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  // Both records are available in this edition; the defaults until something is set.
  EXPECT_EQ(rendered_state(*instance), "blur 1 0 0 1 4 4 4 cc 1 0 0");

  struct Step {
    const char* param;
    const char* value;
    const char* expected;
  };
  const Step steps[] = {
      {"blurGang", "false", "blur 1 0 0 0 4 4 4 cc 1 0 0"},
      {"blurRRadius", "12.5", "blur 1 0 0 0 12.5 4 4 cc 1 0 0"},
      {"blurBRadius", "0", "blur 1 0 0 0 12.5 4 0 cc 1 0 0"},
      {"blurEnabled", "true", "blur 1 1 0 0 12.5 4 0 cc 1 0 0"},
      {"blurLegacy", "true", "blur 1 1 1 0 12.5 4 0 cc 1 0 0"},
      // Option 1 is the 24-patch chart, index 2 of the State's list.
      {"cc_Selector", "1", "blur 1 1 1 0 12.5 4 0 cc 1 0 2"},
      {"cc_Selector", "0", "blur 1 1 1 0 12.5 4 0 cc 1 0 0"},
      {"cc_Enabled", "true", "blur 1 1 1 0 12.5 4 0 cc 1 1 0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.param) + "=" + s.value);
    ASSERT_EQ(instance->set_param(s.param, s.value), kOfxStatOK);
    EXPECT_EQ(rendered_state(*instance), s.expected);
  }

  // "Disable All Tools" leaves both tools as they are.
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, "blurEnabled"), "true");
  EXPECT_EQ(param_text(*instance, "cc_Enabled"), "true");
  EXPECT_EQ(rendered_state(*instance), "blur 1 1 1 0 12.5 4 0 cc 1 1 0");
}

}  // namespace
}  // namespace render_test
