// The Halation, Bloom, Film Breath, Gate Weave and Vignette pages of the full edition as the
// host sees them after describe-in-context: every parameter with its kind, labels, hint,
// default, range and increment, each page's children in order, and the pages' order.
#include <gtest/gtest.h>

#include <algorithm>

#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

enum class Kind { Double, Integer, Boolean, StrChoice, Double2D };

struct Spec {
  const char* id;
  Kind kind;
  const char* label;
  const char* hint;
  double value = 0, min = 0, max = 0, increment = 1;
  bool animates = true;
  bool secret = false;
  const char* long_label = nullptr;  // short and long label when not the label
};

// Doubles 0..100 with increment 1 unless said otherwise; switches not animated.
Spec percent(const char* id, const char* label, const char* hint, double value) {
  // The fields after increment keep their defaults, so every percent double is expected to
  // animate, to be visible and to use its label for the short and long labels too.
  return {id, Kind::Double, label, hint, value, 0, 100, 1};
}
// Value and range are zero because the StrChoice case never reads them; only type, labels, hint,
// secret, animation and evaluate-on-change are checked for a selector.
Spec choice(const char* id, const char* hint) { return {id, Kind::StrChoice, "Profile", hint, 0, 0, 0, 0, false}; }
// The empty hint makes the test skip the hint check, and on becomes a default of 1.0 or 0.0 that
// is compared after a cast to int.
Spec switch_(const char* id, const char* label, bool on, bool animates = false) {
  return {id, Kind::Boolean, label, "", on ? 1.0 : 0.0, 0, 0, 0, animates};
}

// The expected form of one page parameter: params gives its children in the exact order the
// descriptor must list them, label is also the expected short label, and long_label is compared
// with the long label.
struct Page {
  const char* id;
  const char* label;
  const char* long_label;
  std::vector<Spec> params;
};

// Built once, on the first call, and returned by reference to every test. The integer periods
// carry increment 0 because increments are never compared for integers;
// vignettePositionInteraction is the only entry expected to be secret, and gateWeaveKeepSize the
// only one with a separate long label.
const std::vector<Page>& pages() {
  static const std::vector<Page> kPages = {
      {"halationGroup",
       "Halation",
       "Processing Halation From Red Wave Components",
       {choice("halationProfileSelector", "Choose Halation Profile"),
        percent("halationExposureThresholdLow", "Source Limiter", "Set Source Brightness Limiter", 0),
        percent("halationExposureThresholdHigh", "Background Gain", "Set Background Gain Level", 80),
        percent("halationEdgeBlending", "Smoothness", "Set Halation Smoothness", 0),
        percent("halationDiffusion", "Local Diffusion", "Apply Local Halation Diffusion", 15),
        percent("halationSaveLights", "Global Diffusion", "Apply Global Halation and Scattering", 15),
        percent("halationPower", "Amplify", "Apply Halation Amplify", 40),
        percent("halationHue", "Hue", "Apply Halation Hue", 50),
        percent("halationDefringe", "Blue Comp.", "Set Blue Compensation under Halation", 0),
        percent("halationOpacity", "Impact", "Apply Halation Impact", 80),
        switch_("halationMaskMode", "Mask Mode", false), switch_("halationEnabled", "Enabled", false)}},
      {"bloomGroup",
       "Bloom",
       "Bloom",
       {choice("bloomProfileSelector", "Choose Bloom Profile"),
        percent("bloomHighlightsThreshold", "Highlights", "Apply Highlights Threshold", 80),
        percent("bloomFalloff", "Source Limiter", "Apply Source Limiter Level", 30),
        percent("bloomDetails", "Details", "Apply Details Filter", 50),
        percent("bloomDiffusionDepth", "Diffusion", "Apply Diffusion Depth", 70),
        percent("bloomAmplifyBrightness", "Amplify", "Apply Amplify Emitter Brightness", 50),
        percent("bloomLightsMaskLevel", "Save Lights", "Apply Save Lights Level", 100),
        percent("bloomSaturation", "Saturation", "Apply Bloom Saturation Level", 100),
        percent("bloomImpact", "Impact", "Apply Bloom Impact", 60), switch_("bloomMaskMode", "Mask Mode", false),
        switch_("bloomCorrectionEnabled", "Enabled", false)}},
      {"filmBreath",
       "Film Breath",
       "Film Breath",
       {choice("filmBreathProfileSelector", "Choose Film Breath profile"),
        {"filmBreathPeriod", Kind::Integer, "Period", "Breath Duration In Frames", 3, 1, 120, 0},
        percent("filmBreathExposure", "Exposure", "Exposure Breath", 10),
        percent("filmBreathContrast", "Tonal Contrast", "Tonal Contrast Breath", 10),
        percent("filmBreathColor", "Color", "Color Breath", 10),
        percent("filmBreathImpact", "Impact", "Total Impact Breath", 100),
        switch_("filmBreathEnabled", "Enabled", false)}},
      {"gateWeave",
       "Gate Weave",
       "Gate Weave",
       {choice("gateWeaveProfileSelector", "Choose Gate Weave profile"),
        {"gateWeavePeriod", Kind::Integer, "Period", "Gate Weave Duration In Frames", 3, 1, 120, 0},
        percent("gateWeaveOffset_x", "Translation X", "Horizontal translation Gate Weave Impact", 10),
        percent("gateWeaveOffset_y", "Translation Y", "Vertical translation Gate Weave Impact", 10),
        percent("gateWeaveRotate", "Rotation", "Rotation Gate Weave Impact", 5),
        percent("gateWeaveImpact", "Impact", "Total Impact Gate Weave", 100),
        {"gateWeaveKeepSize", Kind::Boolean, "Auto Zoom", "", 1, 0, 0, 0, false, false, "Zoom and Keep Source Size"},
        switch_("gateWeaveEnabled", "Enabled", false)}},
      {"vignetteGroup",
       "Vignette",
       "Vignette",
       {{"vignetteExposure", Kind::Double, "Exposure", "Apply Vignette Exposure", -0.25, -2, 2, 1},
        percent("vignetteGradientSize", "Size", "Apply Vignette Size", 50),
        percent("vignetteGradientFeather", "Feather", "Apply Vignette Feather", 100),
        {"vignettePositionInteraction", Kind::Boolean, "Interaction", "", 0, 0, 0, 0, true, true},
        {"vignetteRatio", Kind::Double, "Aspect Ratio", "Apply Vignette Aspect Ratio", 0, -100, 100, 1},
        {"vignettePosition", Kind::Double2D, "Center", "Position of Vignette Center", 0, -1, 1, 0.01},
        switch_("vignetteMaskMode", "Mask Mode", false, true), switch_("vignetteEnabled", "Enabled", false)}},
  };
  return kPages;
}

// Gives the OFX parameter type string the descriptor must report for each kind, and it is compared
// against kOfxParamPropType.
const char* type_of(Kind kind) {
  switch (kind) {
    case Kind::Double: return kOfxParamTypeDouble;
    case Kind::Integer: return kOfxParamTypeInteger;
    case Kind::Boolean: return kOfxParamTypeBoolean;
    // The test host, like most hosts, has no string choices: an index choice (with the id in a
    // hidden string beside it) stands in.
    case Kind::StrChoice: return kOfxParamTypeChoice;
    case Kind::Double2D: return kOfxParamTypeDouble2D;
  }
  // Reached only with a value outside the five enumerators, and it keeps every path returning a
  // string.
  return "";
}

// Every spec is looked up by id in the full edition's descriptor. An ASSERT inside the loop ends
// the whole test, so one missing parameter hides the checks on all the specs after it.
TEST(LightPages, EveryParameterCarriesItsKindLabelsHintDefaultAndRange) {
  auto& params = full_descriptor().params();
  for (const auto& page : pages()) {
    for (const auto& s : page.params) {
      SCOPED_TRACE(s.id);
      const ofxhost::Param* p = params.find(s.id);
      ASSERT_NE(p, nullptr);
      const auto& props = p->props();
      EXPECT_EQ(props.get_string(kOfxParamPropType), type_of(s.kind));
      EXPECT_EQ(props.get_string(kOfxPropLabel), s.label);
      // The short and long labels are checked for every kind except Double2D. Where long_label is
      // null, both must equal the plain label.
      if (s.kind != Kind::Double2D) {
        const std::string other = s.long_label ? s.long_label : s.label;
        EXPECT_EQ(props.get_string(kOfxPropShortLabel), other);
        EXPECT_EQ(props.get_string(kOfxPropLongLabel), other);
      }
      // A spec with an empty hint (every switch_ and the two hand-written booleans) leaves the
      // descriptor's hint unchecked.
      if (*s.hint) EXPECT_EQ(props.get_string(kOfxParamPropHint), s.hint);
      EXPECT_EQ(props.get_int(kOfxParamPropSecret), s.secret ? 1 : 0);
      EXPECT_EQ(props.get_int(kOfxParamPropAnimates, 0, 1), s.animates ? 1 : 0);
      switch (s.kind) {
        case Kind::Double:
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDefault), s.value);
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropMin), s.min);
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropMax), s.max);
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDisplayMin), s.min);
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDisplayMax), s.max);
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropIncrement), s.increment);
          // Each percent value and the vignette exposure and ratio must be declared as scale
          // doubles and re-render on change.
          EXPECT_EQ(props.get_string(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
          EXPECT_EQ(props.get_int(kOfxParamPropEvaluateOnChange), 1);
          break;
        // Both components share one expected default and range; for example, vignettePosition must
        // report 0 and -1..1 at index 0 and at index 1. The increment is read without an index, so
        // only its first value is compared.
        case Kind::Double2D:
          for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDefault, i), s.value);
            EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropMin, i), s.min);
            EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropMax, i), s.max);
            EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDisplayMin, i), s.min);
            EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropDisplayMax, i), s.max);
          }
          EXPECT_FLOAT_EQ(props.get_double(kOfxParamPropIncrement), s.increment);
          break;
        // The increment is not compared here, so the 0 stored for the periods is never read. The
        // values are cast from the spec's doubles, so period 3 in 1..120 becomes 3, 1 and 120.
        case Kind::Integer:
          EXPECT_EQ(props.get_int(kOfxParamPropDefault), static_cast<int>(s.value));
          EXPECT_EQ(props.get_int(kOfxParamPropMin), static_cast<int>(s.min));
          EXPECT_EQ(props.get_int(kOfxParamPropMax), static_cast<int>(s.max));
          EXPECT_EQ(props.get_int(kOfxParamPropDisplayMin), static_cast<int>(s.min));
          EXPECT_EQ(props.get_int(kOfxParamPropDisplayMax), static_cast<int>(s.max));
          EXPECT_EQ(props.get_int(kOfxParamPropEvaluateOnChange), 1);
          break;
        case Kind::Boolean:
          // The default is the only value property a boolean is checked for, together with
          // evaluate-on-change.
          EXPECT_EQ(props.get_int(kOfxParamPropDefault), static_cast<int>(s.value));
          EXPECT_EQ(props.get_int(kOfxParamPropEvaluateOnChange), 1);
          break;
        case Kind::StrChoice:
          // Options are set per instance from the bundle's preset list.
          EXPECT_EQ(props.get_int(kOfxParamPropEvaluateOnChange), 1);
          break;
      }
    }
  }
}

// Exact vector equality on the page's child list fails on a missing child, an extra child, or two
// children swapped.
TEST(LightPages, PagesHoldTheirParametersInOrderWithTheirLabels) {
  auto& params = full_descriptor().params();
  for (const auto& page : pages()) {
    SCOPED_TRACE(page.id);
    const ofxhost::Param* p = params.find(page.id);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> children;
    for (const auto& s : page.params) children.push_back(s.id);
    EXPECT_EQ(p->props().get_strings(kOfxParamPropPageChild), children);
    EXPECT_EQ(p->props().get_string(kOfxPropLabel), page.label);
    EXPECT_EQ(p->props().get_string(kOfxPropShortLabel), page.label);
    // The long label differs from the label only for halation, so this is the one check that tells
    // the two apart.
    EXPECT_EQ(p->props().get_string(kOfxPropLongLabel), page.long_label);
  }
}

// The sections define their pages in the describe order: grain, halation, bloom, (damage),
// film breath, gate weave, (overscan), vignette, then output and the common options.
TEST(LightPages, PagesFollowTheDescribeOrder) {
  // Page parameters are collected in the order the descriptor holds them, which is taken as the
  // describe order.
  std::vector<std::string> order;
  for (const auto& p : full_descriptor().params().params())
    if (p->type() == kOfxParamTypePage) order.push_back(p->name());
  const std::vector<std::string> expected = {"grainGroup", "halationGroup", "bloomGroup", "filmBreath",
                                             "gateWeave",  "vignetteGroup", "outputGroup"};
  // Only the expected names are kept, so other pages such as damage, overscan or the common
  // options may appear anywhere. A missing page, a page out of order or a repeated page name still
  // makes seen differ from expected.
  std::vector<std::string> seen;
  for (const auto& name : order)
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) seen.push_back(name);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace render_test
