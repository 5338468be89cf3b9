// Whole renders through the test host: pass-through cases, default grain, output impact and
// "Disable All Tools", on the host-queue (cl_mem) and the host-memory paths.
#include <gtest/gtest.h>

#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

constexpr int kWidth = 96;
constexpr int kHeight = 64;

struct PathCase {
  const char* name;
  bool opencl;
};
const PathCase kPaths[] = {{"host_queue", true}, {"host_memory", false}};

class RenderPaths : public ::testing::TestWithParam<PathCase> {};

// Every tool off: the chain runs with no stage switched on, so the frame must come back as it
// went in: bit for bit with "normal" precision, rounded to half floats with "half". Values
// outside 0..1 (scene-referred highlights, negative noise) are not clipped either.
TEST_P(RenderPaths, EveryToolOffGivesTheInput) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  ASSERT_EQ(param_text(*instance, "inputEnabled"), "false");
  FloatImage source = ramp_frame(kWidth, kHeight);
  float* hdr = source.pixel(5, 5);
  hdr[0] = 1.5f, hdr[1] = -0.25f, hdr[2] = 6.0f;

  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  const Rendered normal = render(*instance, source, GetParam().opencl);
  ASSERT_EQ(normal.status, kOfxStatOK);
  EXPECT_EQ(normal.image.pixels, source.pixels);

  ASSERT_EQ(choose(*instance, "precisionComputation", "half"), kOfxStatOK);
  const Rendered half = render(*instance, source, GetParam().opencl);
  ASSERT_EQ(half.status, kOfxStatOK);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    ASSERT_EQ(half.image.pixels[i], to_half_and_back(source.pixels[i])) << "at float " << i;
  }
}

// The master switch off skips the chain: the upload is written straight back.
TEST_P(RenderPaths, MasterSwitchOffGivesTheInput) {
  auto instance = make_instance(plugin_at(master_off_bundle_path()));
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(param_text(*instance, "grainEnabled"), "true");
  const FloatImage source = ramp_frame(kWidth, kHeight);
  const Rendered out = render(*instance, source, GetParam().opencl);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_EQ(out.image.pixels, source.pixels);
}

// Default settings: grain on, "half" precision. Pixels change, stay finite, alpha is only
// rounded to half floats.
TEST_P(RenderPaths, DefaultGrainChangesPixelsAndKeepsAlpha) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(param_text(*instance, "grainEnabled"), "true");
  const FloatImage source = ramp_frame(kWidth, kHeight);
  const Rendered out = render(*instance, source, GetParam().opencl);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
  EXPECT_EQ(max_alpha_difference_half(out.image, source), 0.0f);
  EXPECT_GT(changed_pixels(out.image, source, 1e-3f), source.pixels.size() / 4 / 2);
}

// Total impact 0 mixes nothing of the processed frame into the source.
TEST_P(RenderPaths, OutputImpactZeroGivesTheInput) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("outputImpact", "0"), kOfxStatOK);
  const FloatImage source = ramp_frame(kWidth, kHeight);
  const Rendered out = render(*instance, source, GetParam().opencl);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_LE(max_colour_difference(out.image, source), 1e-6f);
  EXPECT_EQ(max_alpha_difference(out.image, source), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The two ways a frame leaves the chain write the same frame: into the host's image in host
// memory (padded and bottom-up rows included) and into the host's OpenCL buffer, at either
// precision, with the output blend mixing or passing the processed colour. Grain is a function
// of the frame time and the seed, so both ways draw the same.
TEST(RenderPaths, HostMemoryAndHostQueueWriteTheSameFrame) {
  struct Case {
    const char* precision;
    const char* impact;
  };
  const Case cases[] = {{"normal", "35"}, {"half", "35"}, {"half", "100"}, {"normal", "100"}};
  const FloatImage source = ramp_frame(kWidth + 3, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.precision) + " impact " + c.impact);
    auto instance = make_instance(plugin());
    ASSERT_EQ(choose(*instance, "precisionComputation", c.precision), kOfxStatOK);
    ASSERT_EQ(instance->set_param("outputImpact", c.impact), kOfxStatOK);
    const Rendered queue = render(*instance, source, true);
    ASSERT_EQ(queue.status, kOfxStatOK);
    ASSERT_GT(changed_pixels(queue.image, source, 1e-3f), 0u);
    for (const auto& [padding, bottom_up] : {std::pair{0, false}, std::pair{32, true}}) {
      ofxhost::RenderOptions layout;
      layout.output_row_padding = padding;
      layout.output_bottom_up = bottom_up;
      const Rendered memory = render(*instance, source, false, layout);
      ASSERT_EQ(memory.status, kOfxStatOK);
      EXPECT_EQ(memory.image.pixels, queue.image.pixels) << "padding " << padding;
      EXPECT_TRUE(instance->last_output_padding_intact());
    }
  }
}

TEST(DisableAllTools, SwitchesEverySectionOffOnAUserPress) {
  auto instance = make_instance(plugin());
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  ASSERT_EQ(instance->set_param("inputEnabled", "true"), kOfxStatOK);
  const FloatImage source = ramp_frame(kWidth, kHeight);

  // A press that is not the user's changes nothing.
  ASSERT_EQ(instance->press("allDisableButton", kOfxChangePluginEdited), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, "grainEnabled"), "true");
  EXPECT_EQ(param_text(*instance, "inputEnabled"), "true");

  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, "grainEnabled"), "false");
  EXPECT_EQ(param_text(*instance, "inputEnabled"), "false");
  // The output impact is not a tool: it stays.
  EXPECT_EQ(std::stod(param_text(*instance, "outputImpact")), 100.0);

  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_EQ(out.image.pixels, source.pixels);
}

}  // namespace
}  // namespace render_test
