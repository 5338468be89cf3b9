// The plug-in in hosts that are not as kind as an OFX 1.5 host: no string choices, a nested
// instance-changed call for every value the plug-in sets, frames reused unless the output is
// declared to change, padded and bottom-up rows, set-up actions from several threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;
using ofxhost::HostMode;

// Every parameter value of the instance, the string choices by the id they hold.
std::map<std::string, std::string> values(ofxhost::Instance& instance) {
  std::map<std::string, std::string> out;
  for (const auto& p : instance.effect().params().params()) {
    const std::string& name = p->name();
    if (p->dimension() == 0 && !p->is_string_kind()) continue;
    if (name.ends_with("Value")) continue;  // the id behind an index choice, read through chosen()
    const bool choice = name == "grainProfileSelector" || name == "precisionComputation" || name == "inputSource";
    out[name] = choice ? chosen(instance, name) : p->value_text();
  }
  return out;
}

// Every grain preset chosen by hand, then "Disable All Tools": the values the instance is left
// with. In the common mode each value the plug-in writes comes back as a nested call.
std::map<std::string, std::string> choose_every_preset_then_disable(ofxhost::Plugin& plugin) {
  auto instance = make_instance(plugin);
  std::map<std::string, std::string> result;
  within(std::chrono::seconds(120), "choosing every grain preset and Disable All Tools", [&] {
    for (const auto& id : str_choice_values(*instance, "grainProfileSelector")) {
      EXPECT_EQ(choose(*instance, "grainProfileSelector", id), kOfxStatOK) << id;
      EXPECT_EQ(chosen(*instance, "grainProfileSelector"), id);
    }
    EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  });
  EXPECT_EQ(param_text(*instance, "grainEnabled"), "false");
  EXPECT_EQ(param_text(*instance, "inputEnabled"), "false");
  return values(*instance);
}

TEST(HostContract, PresetsAndDisableAllFinishAndAgreeWithAStringChoiceHost) {
  const auto common = choose_every_preset_then_disable(plugin());
  const std::string copy = copy_bundle("string_choice_host");
  const auto kind = choose_every_preset_then_disable(plugin_at(copy, HostMode::Ofx15));
  EXPECT_EQ(common, kind);
}

TEST(HostContract, APresetDrivesTheGrainOnAHostWithoutStringChoices) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(instance->param("grainProfileSelector")->type(), std::string(kOfxParamTypeChoice));
  const FloatImage grey = flat_frame(160, 120, 0.45f);
  double deviation[2];
  const char* presets[] = {"neg35_iso50", "neg35_iso1600_push"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(choose(*instance, "grainProfileSelector", presets[i]), kOfxStatOK);
    const Rendered out = render(*instance, grey, false);
    ASSERT_EQ(out.status, kOfxStatOK);
    deviation[i] = difference_stats(out.image, grey, 1).stddev;
  }
  EXPECT_GT(deviation[1], 1.5 * deviation[0]);
}

// Hosts keep one frame of an effect whose output does not change over time and show it for
// every frame of a still source. Grain changes every frame, so the plug-in says so; with every
// time-varying section off it says the frame is constant and the host may reuse it.
TEST(HostContract, GrainIsDeclaredFrameVaryingAndStillSourcesGetNewGrain) {
  auto instance = make_instance(plugin());
  use_small_canvas(*instance);
  ASSERT_TRUE(instance->output_frame_varying());
  const FloatImage still = flat_frame(96, 64, 0.4f);
  std::vector<FloatImage> frames;
  const int before = instance->render_actions();
  for (int t = 0; t < 3; ++t) {
    ofxhost::RenderOptions at;
    at.time = t;
    const Rendered out = render(*instance, still, false, at);
    ASSERT_EQ(out.status, kOfxStatOK);
    frames.push_back(out.image);
  }
  EXPECT_EQ(instance->render_actions() - before, 3);
  EXPECT_GT(max_colour_difference(frames[0], frames[1]), 1e-3f);
  EXPECT_GT(max_colour_difference(frames[1], frames[2]), 1e-3f);

  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  EXPECT_FALSE(instance->output_frame_varying());
  ASSERT_EQ(instance->set_param("grainEnabled", "true"), kOfxStatOK);
  EXPECT_TRUE(instance->output_frame_varying());
  // "Disable All Tools" switches grain off through nested calls; the host asks again.
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_FALSE(instance->output_frame_varying());
}

// Host-memory images whose rows are padded or run bottom-up (negative row bytes) give the
// pixels packed rows give. The defringe is a neighbourhood operation, so a row read from the
// wrong place shows.
TEST(HostContract, PaddedAndBottomUpRowsRenderAsPackedOnes) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("inputEnabled", "true"), kOfxStatOK);
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  FloatImage source = ramp_frame(97, 61);
  for (int y = 20; y < 40; ++y) source.pixel(50, y)[2] = 1.0f, source.pixel(50, y)[0] = 0.9f;  // a purple fringe
  const Rendered packed = render(*instance, source, false);
  ASSERT_EQ(packed.status, kOfxStatOK);
  ASSERT_GT(changed_pixels(packed.image, source, 1e-4f), 0u);

  struct Case {
    const char* name;
    int padding;
    bool bottom_up;
    bool opencl;
  };
  for (const Case& c : {Case{"padded", 48, false, false}, Case{"bottom-up", 0, true, false},
                        Case{"padded bottom-up", 16, true, false}, Case{"padded OpenCL buffers", 32, false, true}}) {
    SCOPED_TRACE(c.name);
    ofxhost::RenderOptions layout;
    layout.source_row_padding = layout.output_row_padding = c.padding;
    layout.source_bottom_up = layout.output_bottom_up = c.bottom_up;
    const Rendered out = render(*instance, source, c.opencl, layout);
    ASSERT_EQ(out.status, kOfxStatOK);
    EXPECT_EQ(out.image.pixels, packed.image.pixels);
    EXPECT_TRUE(instance->last_output_padding_intact());
  }
}

// Hosts that make an instance per frame call load and describe again from their worker
// threads while other frames render. Every frame must still be right.
TEST(HostContract, SetUpFromEightThreadsWhileRendering) {
  const FloatImage grey = flat_frame(64, 48, 0.4f);
  auto reference_instance = make_instance(plugin());
  use_small_canvas(*reference_instance);
  const Rendered reference = render(*reference_instance, grey, false);
  ASSERT_EQ(reference.status, kOfxStatOK);
  const Stats expected = difference_stats(reference.image, grey, 1);
  ASSERT_GT(expected.stddev, 1e-3);

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  std::vector<std::vector<Rendered>> frames(kThreads);
  std::atomic<int> failures{0};
  within(std::chrono::seconds(600), "eight threads of set-up and renders", [&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          if (plugin().describe_again(kOfxImageEffectContextFilter) != kOfxStatOK) ++failures;
          ofxhost::Instance instance(plugin(), kOfxImageEffectContextFilter);
          if (instance.status() != kOfxStatOK) {
            ++failures;
            continue;
          }
          if (choose(instance, "grainProfileSelector", "neg8_iso200") != kOfxStatOK) ++failures;
          frames[t].push_back(render(instance, grey, t % 2 == 0));
        }
      });
    }
    for (auto& thread : threads) thread.join();
  });
  ASSERT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(frames[t].size(), static_cast<std::size_t>(kRounds));
    for (const auto& frame : frames[t]) {
      SCOPED_TRACE(t);
      ASSERT_EQ(frame.status, kOfxStatOK);
      ASSERT_TRUE(all_finite(frame.image));
      EXPECT_EQ(max_alpha_difference_half(frame.image, grey), 0.0f);
      const Stats s = difference_stats(frame.image, grey, 1);
      EXPECT_NEAR(s.stddev, expected.stddev, 0.35 * expected.stddev);
      EXPECT_NEAR(s.mean, expected.mean, 3 * expected.stddev);
    }
  }
}

}  // namespace
}  // namespace render_test
