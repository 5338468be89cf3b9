// A host frame holding NaN and infinities (as a faulty upstream node hands over), rendered by
// the shipped edition and by the full edition with every section switched on: the output is
// finite everywhere, and pixels away from the bad ones are those of the clean frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every section's switch (the boolean parameters named "...Enabled") on.
void switch_everything_on(ofxhost::Instance& instance) {
  std::vector<std::string> names;
  for (const auto& param : instance.effect().params().params()) {
    const std::string& name = param->name();
    if (param->type() == kOfxParamTypeBoolean && name.size() > 7 && name.ends_with("Enabled")) names.push_back(name);
  }
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) ASSERT_EQ(instance.set_param(name, "true"), kOfxStatOK) << name;
}

TEST(NonFiniteSource, OutputIsFiniteAndTheDamageStaysLocal) {
  const int w = 160, h = 90;
  const FloatImage clean = ramp_frame(w, h);
  // NaN, +inf and -inf in turn over the channels of a few pixels, one at the frame's edge.
  const std::vector<std::pair<int, int>> bad = {{30, 30}, {31, 30}, {30, 31}, {120, 60}, {0, 0}};
  FloatImage dirty = clean;
  const float values[] = {kNaN, kInf, -kInf};
  for (std::size_t k = 0; k < bad.size(); ++k)
    for (int c = 0; c < 4; ++c) dirty.pixel(bad[k].first, bad[k].second)[c] = values[(k + c) % 3];

  struct Case {
    const char* name;
    std::string bundle;
    bool everything_on;
  } cases[] = {{"shipped edition, defaults", bundle_path(), false},
               {"full edition, every section on", full_bundle_path(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = make_instance(plugin_at(c.bundle));
    use_small_canvas(*instance);
    if (c.everything_on) switch_everything_on(*instance);
    for (const bool opencl : {false, true}) {
      SCOPED_TRACE(opencl ? "host OpenCL buffers" : "host memory");
      const Rendered everything = render(*instance, dirty, opencl);
      ASSERT_EQ(everything.status, kOfxStatOK);
      ASSERT_TRUE(all_finite(everything.image));
    }
    // Grain, damage, the gate's jitter, film breath and gate weave are drawn anew for every
    // render: the comparison with the clean frame runs without them.
    for (const char* random :
         {"grainEnabled", "filmDamageEnabled", "overscanEnabled", "filmBreathEnabled", "gateWeaveEnabled"})
      if (instance->param(random)) ASSERT_EQ(instance->set_param(random, "false"), kOfxStatOK) << random;
    for (const bool opencl : {false, true}) {
      SCOPED_TRACE(opencl ? "host OpenCL buffers" : "host memory");
      const Rendered from_clean = render(*instance, clean, opencl);
      const Rendered from_dirty = render(*instance, dirty, opencl);
      ASSERT_EQ(from_clean.status, kOfxStatOK);
      ASSERT_EQ(from_dirty.status, kOfxStatOK);
      ASSERT_TRUE(all_finite(from_dirty.image));
      // A bad pixel counts as black: its neighbourhood differs (the blurs' reach is a fraction
      // of the frame), the rest of the frame does not.
      // Within a few half-float steps (the working textures are half floats by default).
      std::size_t far = 0;
      float worst = 0.0f;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool near = false;
          for (const auto& [bx, by] : bad) near = near || (std::abs(x - bx) <= 40 && std::abs(y - by) <= 40);
          if (near) continue;
          ++far;
          for (int ch = 0; ch < 4; ++ch)
            worst = std::max(worst, std::fabs(from_dirty.image.pixel(x, y)[ch] - from_clean.image.pixel(x, y)[ch]) /
                                        std::max(1.0f, std::fabs(from_clean.image.pixel(x, y)[ch])));
        }
      EXPECT_GT(far, 0u);
      EXPECT_LT(worst, 4e-3f);
    }
  }
}

}  // namespace
}  // namespace render_test
