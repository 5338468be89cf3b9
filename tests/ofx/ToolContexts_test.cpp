// The export, blur and colour-checker contexts in this process against the test host's
// suites: the State they write from their parameters (also when parameters are missing), the
// blur gang on its own, and the defaults that depend on the build's masks. The same pages
// through the bundle are in tests/render/ToolPages_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/states/State.h"
#include "ofx/BlurContext.h"
#include "ofx/ColorCheckerContext.h"
#include "ofx/ExportContext.h"
#include "support/Bundle.h"

namespace {

using tessaran::State;
using namespace tessaran::ofx;

// One context described into a descriptor and constructed on an instance made from it.
template <class Context>
class Page {
 public:
  explicit Page(std::uint32_t default_enable_mask = 256, bool with_params = true) {
    Context describer(0xC03FFFFFu, default_enable_mask, nullptr, nullptr);
    OFX::ImageEffectDescriptor desc(descriptor_.handle());
    describer.describe(desc, OFX::eContextFilter);
    instance_.is_instance = true;
    instance_.props().set_string(kOfxImageEffectPropContext, kOfxImageEffectContextFilter);
    if (with_params) instance_.params().instantiate_from(descriptor_.params());
    effect_ = std::make_unique<OFX::ImageEffect>(instance_.handle());
    context_ = std::make_unique<Context>(0xC03FFFFFu, default_enable_mask, nullptr, effect_.get());
  }

  Context& context() { return *context_; }
  ofxhost::Param& param(const std::string& name) { return *instance_.params().find(name); }
  const ofxhost::Param& described(const std::string& name) { return *descriptor_.params().find(name); }
  void set(const std::string& name, const std::string& text) { ASSERT_TRUE(param(name).set_from_text(text)) << name; }

  State update(State state = {}, double time = 0) {
    OFX::RenderArguments args;
    args.time = time;
    return context_->update_state(state, args);
  }
  State changed(const std::string& name, OFX::InstanceChangeReason reason = OFX::eChangeUserEdit, double time = 0) {
    OFX::InstanceChangedArgs args;
    args.reason = reason;
    args.time = time;
    return context_->changed_param(State{}, args, name);
  }

 private:
  ofxhost::Effect descriptor_;
  ofxhost::Effect instance_;
  std::unique_ptr<OFX::ImageEffect> effect_;
  std::unique_ptr<Context> context_;
};

class ToolContexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OFX::Private::gHost = ofxhost::Host::instance().ofx_host(ofxhost::HostMode::Ofx15);
    OFX::Private::fetchSuites();
    OFX::Private::fillHostDescription();
  }
};

TEST_F(ToolContexts, ExportOptionsFromThePage) {
  Page<ExportContext> page;
  // A new instance refreshes the State's size (default 1) to the page's first option.
  State state = page.update();
  EXPECT_EQ(state.export_options.options.resolution, 0);
  EXPECT_TRUE(state.export_options.enabled.camera_profile);

  page.set("sizeSelector", "1");
  page.set("exportDisableInputTransform", "true");
  state = page.update();
  EXPECT_EQ(state.export_options.options.resolution, 1);
  EXPECT_FALSE(state.export_options.enabled.camera_profile);
  // The other export flags are the State's own.
  EXPECT_EQ(state.export_options.enabled.film_compression, State{}.export_options.enabled.film_compression);
  EXPECT_EQ(state.export_options.enabled.grain, State{}.export_options.enabled.grain);

  // Without its parameters the size is the first one and the input transform flag stays.
  Page<ExportContext> bare(256, false);
  for (bool camera_profile : {true, false}) {
    State incoming;
    incoming.export_options.options.resolution = 1;
    incoming.export_options.enabled.camera_profile = camera_profile;
    const State out = bare.update(incoming);
    EXPECT_EQ(out.export_options.options.resolution, 0);
    EXPECT_EQ(out.export_options.enabled.camera_profile, camera_profile);
  }
}

TEST_F(ToolContexts, ColorCheckerChoiceAndSwitchIntoTheState) {
  Page<ColorCheckerContext> page;
  State state = page.update();
  EXPECT_EQ(state.color_checker.target, 0);
  EXPECT_FALSE(state.color_checker.enabled);
  // The page offers the charts carried whole: option 1 is the 24-patch chart (index 2 of the
  // State's list), option 0 the 140-patch one.
  struct Step {
    int option;
    int chart;
    bool enabled;
  };
  for (const Step& s : {Step{1, 2, false}, Step{0, 0, true}, Step{1, 2, true}}) {
    page.set("cc_Selector", std::to_string(s.option));
    page.set("cc_Enabled", s.enabled ? "true" : "false");
    state = page.update(state);
    EXPECT_EQ(state.color_checker.target, s.chart);
    EXPECT_EQ(state.color_checker.enabled, s.enabled);
  }

  // Without its parameters: the first chart on every update, the switch as it came.
  Page<ColorCheckerContext> bare(256, false);
  State incoming;
  incoming.color_checker.target = 2;
  incoming.color_checker.enabled = true;
  const State out = bare.update(incoming);
  EXPECT_EQ(out.color_checker.target, 0);
  EXPECT_TRUE(out.color_checker.enabled);
  // Neither context switches anything off with "Disable All Tools".
  EXPECT_EQ(bare.context().disable(incoming, {}, "allDisableButton"), incoming);
}

TEST_F(ToolContexts, BlurRecordFromThePageAtTheRenderTime) {
  Page<BlurContext> page;
  State state = page.update();
  EXPECT_EQ(state.blur, State{}.blur);

  page.set("blurEnabled", "true");
  page.set("blurLegacy", "true");
  page.set("blurGang", "false");
  // An animated radius is read at the render's time.
  page.param("blurRRadius").set_numbers({10}, 0, true);
  page.param("blurRRadius").set_numbers({30}, 10, true);
  page.set("blurBRadius", "0.5");
  state = page.update(State{}, 5);
  EXPECT_TRUE(state.blur.enabled);
  EXPECT_TRUE(state.blur.legacy);
  EXPECT_FALSE(state.blur.gang);
  EXPECT_FLOAT_EQ(state.blur.red_radius.value, 20);
  EXPECT_FLOAT_EQ(state.blur.green_radius.value, 4);
  EXPECT_FLOAT_EQ(state.blur.blue_radius.value, 0.5f);
  EXPECT_FLOAT_EQ(state.blur.red_radius.max, 120);  // ranges stay the State's
  EXPECT_FLOAT_EQ(page.update(State{}, 10).blur.red_radius.value, 30);

  // Without parameters every field keeps what came in.
  Page<BlurContext> bare(256, false);
  State incoming;
  incoming.blur.enabled = true;
  incoming.blur.gang = false;
  incoming.blur.green_radius.value = 77;
  EXPECT_EQ(bare.update(incoming).blur, incoming.blur);
  EXPECT_EQ(bare.context().disable(incoming, {}, "allDisableButton"), incoming);
}

TEST_F(ToolContexts, BlurSwitchStartsOnOnlyForTheBlurBitAlone) {
  struct Case {
    std::uint32_t default_enable_mask;
    int expected;
  };
  for (const Case& c : {Case{0x40000000u, 1}, Case{0x40000100u, 0}, Case{0x100u, 0}, Case{0u, 0}}) {
    Page<BlurContext> page(c.default_enable_mask);
    EXPECT_EQ(page.described("blurEnabled").props().get_int(kOfxParamPropDefault), c.expected)
        << std::hex << c.default_enable_mask;
    EXPECT_EQ(page.update().blur.enabled, c.expected == 1);
  }
}

TEST_F(ToolContexts, GangMovesTheOtherRadiiOnUserEditsOnly) {
  struct Case {
    const char* label;
    const char* edited;
    std::array<double, 3> before;  // red, green, blue
    OFX::InstanceChangeReason reason;
    bool gang;
    std::array<double, 3> after;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"green edited", "blurGRadius", {4, 10, 4}, OFX::eChangeUserEdit, true, {10, 10, 10}},
      {"red edited", "blurRRadius", {1, 4, 9}, OFX::eChangeUserEdit, true, {1, 1, 1}},
      {"blue edited", "blurBRadius", {1, 4, 9}, OFX::eChangeUserEdit, true, {9, 9, 9}},
      {"plug-in edit", "blurGRadius", {4, 10, 4}, OFX::eChangePluginEdit, true, {4, 10, 4}},
      {"host edit", "blurGRadius", {4, 10, 4}, OFX::eChangeTime, true, {4, 10, 4}},
      {"gang off", "blurGRadius", {4, 10, 4}, OFX::eChangeUserEdit, false, {4, 10, 4}},
      {"gang switched on", "blurGang", {4, 10, 4}, OFX::eChangeUserEdit, true, {4, 10, 4}},
      {"another parameter", "blurEnabled", {4, 10, 4}, OFX::eChangeUserEdit, true, {4, 10, 4}},
      // A radius that is no number compares unequal and is overwritten.
      {"not a number", "blurGRadius", {nan, 6, 6}, OFX::eChangeUserEdit, true, {6, 6, 6}},
  };
  const char* radii[] = {"blurRRadius", "blurGRadius", "blurBRadius"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Page<BlurContext> page;
    for (int i = 0; i < 3; ++i) page.param(radii[i]).set_numbers({c.before[i]}, 0, false);
    page.set("blurGang", c.gang ? "true" : "false");
    EXPECT_EQ(page.changed(c.edited, c.reason), State{}) << "the State passes through";
    for (int i = 0; i < 3; ++i) {
      const double value = page.param(radii[i]).numbers_at(-1)[0];
      if (std::isnan(c.after[i])) {
        EXPECT_TRUE(std::isnan(value)) << radii[i];
      } else {
        EXPECT_DOUBLE_EQ(value, c.after[i]) << radii[i];
      }
    }
  }

  // Missing one radius, the gang does nothing.
  Page<BlurContext> bare(256, false);
  EXPECT_EQ(bare.changed("blurGRadius"), State{});
}

}  // namespace
