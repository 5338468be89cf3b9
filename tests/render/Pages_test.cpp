// The Input, Grain and Output pages as the host sees them after describe-in-context: every
// parameter with its label, hint, default, range and increment, and the page order.
#include <gtest/gtest.h>

#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

// One expected double parameter as the host reads it back: label, hint, default, lower and upper
// bound, step, and whether it is hidden from the panel.
struct DoubleRow {
  const char* id;
  const char* label;
  const char* hint;
  double value, min, max, increment;
  bool secret;
};

// Rows span the Input (defringe), Grain and Output pages. Only grainClusterSize is secret, and its
// tenths-of-a-thousand step is the finest here.
const DoubleRow kDoubles[] = {
    {"cameraCAReductionAmount", "Defringe", "Apply Purple Defringe (Chromatic Aberrations Reduction)", 50, 0, 100, 1,
     false},
    {"cameraCAReductionDetails", "Defringe Radius", "Apply Purple Defringe (Chromatic Aberrations Details)", 50, 0,
     100, 1, false},
    {"grainSizeScale", "Size", "Apply Grain Size", 1, 1, 48, 0.01, false},
    {"grainAmount", "Amount", "Apply Total Grain Amount", 20, 0, 100, 1, false},
    {"grainResolutionFactor", "Film Resolution", "Apply Total Film Resolution", 75, 0, 100, 0.1, false},
    {"grainShadows", "Shadows", "Apply Grain Shadows Amount", 50, 0, 100, 1, false},
    {"grainMidtones", "Midtones", "Apply Grain Midtones Amount", 75, 0, 100, 1, false},
    {"grainHighlights", "Highlights", "Apply Grain Highlights Amount", 50, 0, 100, 1, false},
    {"grainColorAmount", "Chroma", "Apply Grain Chroma Amount", 50, 0, 100, 1, false},
    {"grainClusterSize", "Uniformity", "Apply Grain Uniformity Amount", 1.6, 0.4, 3.0, 0.001, true},
    {"outputImpact", "Total Impact", "Apply global film impact correction", 100, 0, 100, 1, false},
};

// Status starts as failed, so a call that never writes it still fails the check rather than
// passing by accident.
ofxhost::Effect& descriptor() {
  OfxStatus status = kOfxStatFailed;
  ofxhost::Effect* d = plugin().context_descriptor(kOfxImageEffectContextFilter, &status);
  EXPECT_EQ(status, kOfxStatOK);
  return *d;
}

// Each row is looked up by its id, so the table order does not matter. SCOPED_TRACE names the row
// on any failure, and the ASSERT ends the test at the first missing id. EXPECT_FLOAT_EQ compares
// at float precision, so doubles such as 0.01 or 1.6 match whatever rounding the property store
// applies.
TEST(Pages, DoublesCarryTheirLabelsDefaultsRangesAndIncrements) {
  auto& params = descriptor().params();
  for (const auto& row : kDoubles) {
    SCOPED_TRACE(row.id);
    const ofxhost::Param* p = params.find(row.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->props().get_string(kOfxPropLabel), row.label);
    EXPECT_EQ(p->props().get_string(kOfxParamPropHint), row.hint);
    EXPECT_FLOAT_EQ(p->props().get_double(kOfxParamPropDefault), row.value);
    EXPECT_FLOAT_EQ(p->props().get_double(kOfxParamPropMin), row.min);
    EXPECT_FLOAT_EQ(p->props().get_double(kOfxParamPropMax), row.max);
    EXPECT_FLOAT_EQ(p->props().get_double(kOfxParamPropIncrement), row.increment);
    // The secret flag is stored as an int, so the bool row is mapped to 1 or 0 before comparing.
    EXPECT_EQ(p->props().get_int(kOfxParamPropSecret), row.secret ? 1 : 0);
  }
}

// Checks switches, choice lists and hidden ids: grain is on by default and not animated, while
// defringe is off by default.
TEST(Pages, SwitchesChoicesAndHiddenIdsOfTheEdition) {
  auto& params = descriptor().params();
  const auto* grain_on = params.find("grainEnabled");
  ASSERT_NE(grain_on, nullptr);
  EXPECT_EQ(grain_on->props().get_int(kOfxParamPropDefault), 1);  // default-enable bit 0x100
  EXPECT_EQ(grain_on->props().get_int(kOfxParamPropAnimates), 0);
  const auto* defringe_on = params.find("inputEnabled");
  ASSERT_NE(defringe_on, nullptr);
  EXPECT_EQ(defringe_on->props().get_int(kOfxParamPropDefault), 0);
  EXPECT_EQ(defringe_on->props().get_string(kOfxPropLabel), "Defringe Enabled");
  EXPECT_EQ(params.find("grainIsClustered")->props().get_int(kOfxParamPropSecret), 1);

  const auto* film_type = params.find("grainResolutionType");
  ASSERT_NE(film_type, nullptr);
  // Choice options are compared as a whole vector, so their count and order, which fix the index
  // each label maps to, are both checked.
  EXPECT_EQ(film_type->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Negative", "Positive"}));
  EXPECT_EQ(film_type->props().get_int(kOfxParamPropAnimates), 0);
  EXPECT_EQ(params.find("grainTypeGenerator")->props().get_strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Analogue", "Noise"}));
  EXPECT_EQ(params.find("grainProfileSelector")->props().get_string(kOfxPropLabel), "Profile");

  // Hidden ids must exist, stay hidden and never animate, so the host keeps one value per clip.
  for (const char* id : {"inputVendorId", "inputModelId", "inputFormatId"}) {
    const auto* p = params.find(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(p->props().get_int(kOfxParamPropSecret), 1) << id;
    EXPECT_EQ(p->props().get_int(kOfxParamPropAnimates), 0) << id;
  }
  // Bit 0x2 is clear in this edition: no source space, exposure or white balance.
  for (const char* id : {"inputSource", "cameraExposureComp", "inputTemperature", "inputTint"}) {
    // find returns nullptr for an id that was never defined, which is how absence is checked.
    EXPECT_EQ(params.find(id), nullptr) << id;
  }
}

TEST(Pages, GrainPageHoldsItsParametersInOrder) {
  auto& params = descriptor().params();
  const auto* page = params.find("grainGroup");
  ASSERT_NE(page, nullptr);
  // The children are compared as an ordered list, because that order is the order the host lays
  // out the page.
  EXPECT_EQ(page->props().get_strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"grainProfileSelector", "grainSizeScale", "grainAmount",
                                      "grainResolutionFactor", "grainShadows", "grainMidtones", "grainHighlights",
                                      "grainColorAmount", "grainResolutionType", "grainTypeGenerator",
                                      "grainClusterSize", "grainIsClustered", "grainEnabled", "seed"}));
  // The Input page holds only the two defringe doubles, the defringe switch and the three hidden
  // ids.
  EXPECT_EQ(params.find("inputGroup")->props().get_strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"cameraCAReductionAmount", "cameraCAReductionDetails", "inputEnabled",
                                      "inputVendorId", "inputModelId", "inputFormatId"}));
}

// The seed: one visible whole number that is saved with the project and never animated, the
// same fixed default in every instance, in both editions (both have grain).
TEST(Pages, TheSeedIsAVisibleNotAnimatedIntegerWithOneFixedDefault) {
  // Runs once for each bundle, so the seed's definition is checked in both editions.
  for (const std::string& path : {bundle_path(), full_bundle_path()}) {
    SCOPED_TRACE(path);
    ofxhost::Plugin& p = plugin_at(path);
    // Status starts as OK here, so the non-null descriptor is the check that stands guard.
    OfxStatus status = kOfxStatOK;
    ofxhost::Effect* described = p.context_descriptor(kOfxImageEffectContextFilter, &status);
    ASSERT_NE(described, nullptr);
    const auto* seed = described->params().find("seed");
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->type(), kOfxParamTypeInteger);
    EXPECT_EQ(seed->props().get_string(kOfxPropLabel), "Seed");
    EXPECT_EQ(seed->props().get_int(kOfxParamPropAnimates), 0);
    EXPECT_EQ(seed->props().get_int(kOfxParamPropSecret), 0);
    EXPECT_EQ(seed->props().get_int(kOfxParamPropPersistant, 0, 1), 1);
    EXPECT_EQ(seed->props().get_int(kOfxParamPropDefault), 1);
    // Two fresh instances both showing "1" shows that the default is fixed and not drawn per
    // instance.
    auto a = make_instance(p);
    auto b = make_instance(p);
    EXPECT_EQ(param_text(*a, "seed"), "1");
    EXPECT_EQ(param_text(*b, "seed"), "1");
  }
}

}  // namespace
}  // namespace render_test
