// The context base and the parameter-definition routines, run in this process against the
// test host's suites (the support library here is the test program's own copy).
#include <gtest/gtest.h>

#include "framework/states/State.h"
#include "ofx/EffectContext.h"
#include "support/Bundle.h"

namespace {

using tessaran::ofx::EffectContext;

// Each test gets a fresh fixture, so descriptor_ starts with no parameters and identifiers may be
// reused across tests.
class EffectContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once before the suite: the support library's global host must be set before its suites
    // are fetched and its host description is read.
    OFX::Private::gHost = ofxhost::Host::instance().ofx_host(ofxhost::HostMode::Ofx15);
    OFX::Private::fetchSuites();
    // The host's description decides how string choices are defined; these cases are about a
    // host that has them.
    ofxhost::PropertySet& host = ofxhost::Host::instance().props();
    // The flag is saved, forced to 1 while the support library caches the host description, and
    // then restored. Later suites see the host's property unchanged, while the cached description
    // here reports string choices.
    const int str_choice = host.get_int(kOfxParamHostPropSupportsStrChoice);
    host.set_int(kOfxParamHostPropSupportsStrChoice, 1);
    OFX::Private::fillHostDescription();
    host.set_int(kOfxParamHostPropSupportsStrChoice, str_choice);
  }

  const ofxhost::PropertySet& props(const std::string& name) {
    // Looks the identifier up among the parameters that the define routines added to descriptor_.
    ofxhost::Param* p = descriptor_.params().find(name);
    EXPECT_NE(p, nullptr) << name;
    // A missing parameter records a failure and returns this shared empty set, so the test's later
    // reads do not go through a null pointer.
    static ofxhost::PropertySet none;
    return p ? p->props() : none;
  }

  ofxhost::Effect descriptor_;
};

TEST_F(EffectContextTest, DoubleAndIntegerRoutinesSetLabelsRangesAndPage) {
  OFX::ImageEffectDescriptor desc(descriptor_.handle());
  OFX::PageParamDescriptor* page = desc.definePageParam("testGroup");
  // The final argument sets evaluate-on-change: false here gives 0 below, and true for testCount
  // gives 1. The one label fills the label, short label and long label.
  tessaran::ofx::define_double_param(desc, "testAmount", "Amount", "Apply Amount", page, 20, 0, 100, 0.5, false);
  tessaran::ofx::define_int_param(desc, "testCount", "Count", "Apply Count", page, 3, 1, 9, true);

  const auto& d = props("testAmount");
  EXPECT_EQ(d.get_string(kOfxParamPropType), kOfxParamTypeDouble);
  EXPECT_EQ(d.get_string(kOfxPropLabel), "Amount");
  EXPECT_EQ(d.get_string(kOfxPropShortLabel), "Amount");
  EXPECT_EQ(d.get_string(kOfxPropLongLabel), "Amount");
  EXPECT_EQ(d.get_string(kOfxParamPropHint), "Apply Amount");
  EXPECT_EQ(d.get_double(kOfxParamPropDefault), 20);
  EXPECT_EQ(d.get_double(kOfxParamPropMin), 0);
  EXPECT_EQ(d.get_double(kOfxParamPropMax), 100);
  EXPECT_EQ(d.get_double(kOfxParamPropDisplayMin), 0);
  EXPECT_EQ(d.get_double(kOfxParamPropDisplayMax), 100);
  EXPECT_EQ(d.get_double(kOfxParamPropIncrement), 0.5);
  EXPECT_EQ(d.get_string(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
  EXPECT_EQ(d.get_int(kOfxParamPropEvaluateOnChange), 0);

  const auto& i = props("testCount");
  EXPECT_EQ(i.get_string(kOfxParamPropType), kOfxParamTypeInteger);
  EXPECT_EQ(i.get_int(kOfxParamPropDefault), 3);
  EXPECT_EQ(i.get_int(kOfxParamPropMin), 1);
  EXPECT_EQ(i.get_int(kOfxParamPropMax), 9);
  EXPECT_EQ(i.get_int(kOfxParamPropDisplayMin), 1);
  EXPECT_EQ(i.get_int(kOfxParamPropDisplayMax), 9);
  EXPECT_EQ(i.get_int(kOfxParamPropEvaluateOnChange), 1);

  // Page children are listed in the order the parameters were defined on the page.
  EXPECT_EQ(props("testGroup").get_strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"testAmount", "testCount"}));
}

TEST_F(EffectContextTest, ChoiceRoutinesAnimateAsTheConventionSays) {
  OFX::ImageEffectDescriptor desc(descriptor_.handle());
  auto* choice = tessaran::ofx::define_choice_param(desc, "testMode", "Mode", "Generator Mode", nullptr);
  choice->appendOption("Analogue", "Analogue Grain");
  choice->appendOption("Noise", "Noise Grain");
  auto* str = tessaran::ofx::define_str_choice_param(desc, "testProfile", "Profile", "Choose Profile", nullptr);
  str->appendOption("custom", "Custom");

  const auto& c = props("testMode");
  EXPECT_EQ(c.get_int(kOfxParamPropAnimates), 1);
  EXPECT_EQ(c.get_int(kOfxParamPropEvaluateOnChange), 1);
  EXPECT_EQ(c.get_int(kOfxParamPropDefault), 0);
  EXPECT_EQ(c.get_strings(kOfxParamPropChoiceOption), (std::vector<std::string>{"Analogue", "Noise"}));
  // The index choice's hint is the given hint, a blank line, then one "option: label" line per
  // appended option.
  EXPECT_EQ(c.get_string(kOfxParamPropHint), "Generator Mode\n\nAnalogue: Analogue Grain\nNoise: Noise Grain");

  const auto& s = props("testProfile");
  EXPECT_EQ(s.get_string(kOfxParamPropType), kOfxParamTypeStrChoice);
  EXPECT_EQ(s.get_int(kOfxParamPropAnimates), 0);
  EXPECT_EQ(s.get_int(kOfxParamPropEvaluateOnChange), 1);
  // The string choice's script name is its identifier.
  EXPECT_EQ(s.get_string(kOfxParamPropScriptName), "testProfile");
  EXPECT_EQ(s.get_string(kOfxParamPropHint), "Choose Profile");
  EXPECT_EQ(s.get_strings(kOfxParamPropChoiceEnum), (std::vector<std::string>{"custom"}));
  EXPECT_EQ(s.get_strings(kOfxParamPropChoiceOption), (std::vector<std::string>{"Custom"}));

  // Defining an identifier twice is refused by the host and raised to the caller.
  EXPECT_THROW(tessaran::ofx::define_choice_param(desc, "testMode", "Mode", "", nullptr), OFX::Exception::Suite);
}

TEST_F(EffectContextTest, BaseContextPassesTheStateThroughAndHasNoInteraction) {
  // Null owner arguments make a factory-time context: it has nothing to fetch from and no
  // interaction.
  EffectContext factory_context(65797, 256, nullptr, nullptr);
  EXPECT_EQ(factory_context.interaction(), nullptr);
  EXPECT_EQ(&factory_context.default_state(), &tessaran::default_state());
  tessaran::State state = tessaran::default_state();
  state.grain_options.enabled = false;
  state.output.opacity.value = 42;
  OFX::InstanceChangedArgs args;
  // Each base handler returns the state it was given, so a changed field such as opacity 42 has to
  // come back unchanged.
  EXPECT_EQ(factory_context.update_state(state, OFX::RenderArguments{}), state);
  EXPECT_EQ(factory_context.changed_param(state, args, "grainAmount"), state);
  EXPECT_EQ(factory_context.disable(state, args, "allDisableButton"), state);
  EXPECT_EQ(factory_context.profiles_updated(state, args, "updateButton"), state);
  // Without an owner no parameter is fetched.
  EXPECT_EQ(factory_context.fetch_param<OFX::DoubleParam>("grainAmount"), nullptr);
}

TEST_F(EffectContextTest, SectionSwitchDefaults) {
  struct Case {
    std::uint32_t enable_mask;
    bool state_enabled;
    bool expected;
  };
  // The result is true when the mask has the tested bit or the state is enabled. For 256 & 0x100 =
  // 0x100 it is true whatever the state. For 0x10000 & 0x100 = 0 with the state off it is false.
  for (const Case& c : {Case{256, false, true}, Case{256, true, true}, Case{0, true, true}, Case{0, false, false},
                        Case{0x10000, false, false}}) {
    EffectContext context(65797, c.enable_mask, nullptr, nullptr);
    EXPECT_EQ(context.default_enabled(0x100, c.state_enabled), c.expected) << c.enable_mask << " " << c.state_enabled;
  }
}

TEST_F(EffectContextTest, InstanceContextsFetchOnlyParametersThatExistWithTheirKind) {
  ofxhost::Effect instance;
  // An effect marked as an instance in the filter context, with one double and one boolean
  // parameter, gives the context an owner to fetch from.
  instance.is_instance = true;
  instance.props().set_string(kOfxImageEffectPropContext, kOfxImageEffectContextFilter);
  instance.params().define(kOfxParamTypeDouble, "present");
  instance.params().define(kOfxParamTypeBoolean, "switch");
  OFX::ImageEffect effect(instance.handle());
  EffectContext context(65797, 256, nullptr, &effect);
  EXPECT_NE(context.fetch_param<OFX::DoubleParam>("present"), nullptr);
  EXPECT_NE(context.fetch_param<OFX::BooleanParam>("switch"), nullptr);
  EXPECT_EQ(context.fetch_param<OFX::DoubleParam>("absent"), nullptr);
  // The same identifier of another kind counts as absent, with a log line.
  EXPECT_EQ(context.fetch_param<OFX::BooleanParam>("present"), nullptr);
  // The kind mismatch is written to the support library's log, which the suite reads back through
  // ofx_log().
  EXPECT_NE(tessaran::test::ofx_log().find("EffectContext: parameter present is not of the expected kind"),
            std::string::npos);
  // An owner that is not the plug-in's instance class gives no interaction.
  EXPECT_EQ(context.interaction(), nullptr);
}

}  // namespace
