// The overscan page and stage through the full-edition bundle: the gate choices the page
// offers, frames rendered in a gate, and two instances with different gates rendering at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/gates/GateRepository.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

constexpr const char* kGate = "overscanGateSelector";
constexpr const char* kShape = "overscanGateShapeShapeSelector";

// The ids and labels of the two gate choices, from the gate repository, for hosts without
// string choices. A style label names its first id: Super 16mm spells its sharp style with a
// capital S, which the tests read back with `chosen`.
void register_gate_choices() {
  std::vector<std::pair<std::string, std::string>> formats, styles;
  const auto& repository = tessaran::gate_repository_instance();
  for (std::uint64_t key : repository.list()) {
    const auto bundle = repository.get(key);
    formats.emplace_back(bundle->id, bundle->name);
    for (const auto& style : bundle->gates) styles.emplace_back(style.state.id, style.state.name);
  }
  set_choice_entries(kGate, formats);
  set_choice_entries(kShape, styles);
}

std::unique_ptr<ofxhost::Instance> gated_instance() {
  register_gate_choices();
  return make_instance(plugin_at(full_bundle_path()));
}

// A full-edition instance with every tool off but the overscan, computing in full precision so
// that untouched pixels come out exactly.
std::unique_ptr<ofxhost::Instance> overscan_instance() {
  auto instance = gated_instance();
  EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("overscanEnabled", "1"), kOfxStatOK);
  return instance;
}

// Smooth ramps, bright enough everywhere that the black gate stands out.
FloatImage picture(int width, int height) {
  FloatImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = image.pixel(x, y);
      p[0] = 0.3f + 0.6f * float(x) / float(width);
      p[1] = 0.3f + 0.6f * float(y) / float(height);
      p[2] = 0.6f;
      p[3] = 1.0f;
    }
  }
  return image;
}

float luma(const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

TEST(OverscanPage, OffersTheFormatsInOrderAndTheStylesOfTheChosenOne) {
  auto instance = gated_instance();
  const std::vector<std::string> formats = {
      "film_gates_super_8mm_133",          "film_gates_standard_16mm_137", "film_gates_super_16mm_166",
      "film_gates_ultra_16mm_185",         "film_gates_academy_super_35mm_137",
      "film_gates_widescreen_35mm_185",    "film_gates_ultra_panavision_65mm_276"};
  EXPECT_EQ(str_choice_values(*instance, kGate), formats);
  EXPECT_EQ(chosen(*instance, kGate), "film_gates_academy_super_35mm_137");
  const std::vector<std::string> shapes = {"film_gate_neat_normal", "film_gate_neat_sharp", "film_gate_neat_rounded",
                                           "film_gate_empty"};
  EXPECT_EQ(str_choice_values(*instance, kShape), shapes);
  EXPECT_EQ(chosen(*instance, kShape), "film_gate_neat_normal");

  // A new format by the user refills the styles and goes back to the first one; Super 16mm
  // spells its sharp style with a capital S, and that is the id it offers.
  ASSERT_EQ(choose(*instance, kShape, "film_gate_neat_rounded"), kOfxStatOK);
  EXPECT_EQ(chosen(*instance, kShape), "film_gate_neat_rounded");
  ASSERT_EQ(choose(*instance, kGate, "film_gates_super_16mm_166"), kOfxStatOK);
  EXPECT_EQ(chosen(*instance, kGate), "film_gates_super_16mm_166");
  EXPECT_EQ(chosen(*instance, kShape), "film_gate_neat_normal");
  ASSERT_EQ(choose(*instance, kShape, "film_gate_neat_Sharp"), kOfxStatOK);
  EXPECT_EQ(chosen(*instance, kShape), "film_gate_neat_Sharp");

  // The other parameters of the page, with their defaults.
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"overscanPerforationType", "0"},
                                                        {"overscanOrientation", "0"},
                                                        {"overscanGateChangingOn", "true"},
                                                        {"overscanFlip", "false"},
                                                        {"overscanEnabled", "false"}}) {
    EXPECT_EQ(param_text(*instance, name), value) << name;
  }
}

// The default gate around a frame: opaque black at the edges of the frame, the picture in the
// middle, perforations drawn near both sides, alpha 1 everywhere.
TEST(Overscan, FramesThePictureInTheDefaultGate) {
  auto instance = overscan_instance();
  const FloatImage source = picture(320, 180);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  ASSERT_TRUE(all_finite(out.image));
  for (std::size_t i = 3; i < out.image.pixels.size(); i += 4) ASSERT_EQ(out.image.pixels[i], 1.0f) << i / 4;
  // Window of the Super 35 gate scaled to 320 wide: columns 48 .. 273, rows 4 .. 172 (of a
  // 176-row gate centred in 180 rows).
  for (int y : {60, 90, 120}) {
    for (int x : {80, 160, 240}) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.image.pixel(x, y)[c], source.pixel(x, y)[c], 0.03f) << x << "," << y;
    }
  }
  // Left of the window the gate is black except for the perforation band, whose holes are light.
  float brightest_left = 0, brightest_right = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 40; ++x) brightest_left = std::max(brightest_left, luma(out.image.pixel(x, y)));
    for (int x = 282; x < 320; ++x) brightest_right = std::max(brightest_right, luma(out.image.pixel(x, y)));
  }
  EXPECT_GT(brightest_left, 0.5f);
  EXPECT_GT(brightest_right, 0.5f);
  EXPECT_LT(luma(out.image.pixel(1, 90)), 0.01f);  // outside the film band: the gate alone
}

// With the overscan on, the vignette runs inside the overscan on the placed picture (the
// chain's own vignette stage is off): the picture darkens towards the window's corners, not
// towards the frame's.
TEST(Overscan, TheVignetteFollowsThePictureIntoTheGate) {
  auto instance = overscan_instance();
  ASSERT_EQ(instance->set_param("overscanPerforationType", "2"), kOfxStatOK);
  const FloatImage source = picture(320, 180);
  const Rendered plain = render(*instance, source, false);
  ASSERT_EQ(instance->set_param("vignetteEnabled", "1"), kOfxStatOK);
  const Rendered vignetted = render(*instance, source, false);
  ASSERT_EQ(plain.status, kOfxStatOK);
  ASSERT_EQ(vignetted.status, kOfxStatOK);
  const auto darkening = [&](int x, int y) { return luma(plain.image.pixel(x, y)) - luma(vignetted.image.pixel(x, y)); };
  EXPECT_LT(std::fabs(darkening(160, 90)), 0.02f);
  EXPECT_GT(darkening(60, 20), 0.02f);   // a corner of the window
  EXPECT_GT(darkening(260, 160), 0.02f);
  EXPECT_LT(std::fabs(darkening(2, 90)), 0.005f);  // the gate is not vignetted
}

// A format id that no gate has (a project from another version) leaves the frame as it is.
TEST(Overscan, AnUnknownFormatLeavesTheFrameUnchanged) {
  auto instance = overscan_instance();
  restore_choice(*instance, kGate, "film_gates_not_a_gate");
  const FloatImage source = picture(96, 54);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_EQ(max_colour_difference(out.image, source), 0.0f);
  EXPECT_EQ(max_alpha_difference(out.image, source), 0.0f);
}

// Two instances with different formats render on three threads each at the same time. Each
// frame must be the one its instance renders alone: the cache serves each its own gate, even
// while the other's settings are in use. The gates are static and the perforations hidden (they
// change with every frame, as film running through the gate), so an instance's frames are all
// alike. (This test also runs in the ThreadSanitizer build.)
TEST(Overscan, TwoInstancesWithDifferentGatesRenderTheirOwnInParallel) {
  auto a = overscan_instance();
  auto b = overscan_instance();
  ASSERT_EQ(choose(*a, kGate, "film_gates_standard_16mm_137"), kOfxStatOK);
  ASSERT_EQ(choose(*b, kGate, "film_gates_ultra_16mm_185"), kOfxStatOK);
  ASSERT_EQ(b->set_param("overscanFlip", "1"), kOfxStatOK);
  for (auto* instance : {a.get(), b.get()}) ASSERT_EQ(instance->set_param("overscanPerforationType", "2"), kOfxStatOK);
  const FloatImage source = picture(160, 90);
  const Rendered reference_a = render(*a, source, false);
  const Rendered reference_b = render(*b, source, true);
  ASSERT_EQ(reference_a.status, kOfxStatOK);
  ASSERT_EQ(reference_b.status, kOfxStatOK);
  ASSERT_GT(max_colour_difference(reference_a.image, reference_b.image), 0.1f);

  constexpr int kThreads = 3, kFrames = 2;
  std::vector<Rendered> frames(2 * kThreads * kFrames);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreads; ++t) {
    threads.emplace_back([&, t] {
      ofxhost::Instance& instance = t < kThreads ? *a : *b;
      for (int f = 0; f < kFrames; ++f) frames[t * kFrames + f] = render(instance, source, (t + f) % 2 == 0);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 2 * kThreads; ++t) {
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " frame " << f);
      const Rendered& r = frames[t * kFrames + f];
      ASSERT_EQ(r.status, kOfxStatOK);
      EXPECT_EQ(max_colour_difference(r.image, t < kThreads ? reference_a.image : reference_b.image), 0.0f);
    }
  }
}

// Positive perforations in the formats whose strips are shown a stop brighter: on a 1080p frame
// the film band beside the picture has a light base below white, and the holes are brighter
// still and stand apart from it (white), as the edge of a print does; its dark cut rims apart,
// the band is not one white field with thin outlines. The band is what is lighter than the
// black gate left of the picture window.
TEST(Overscan, PositivePerforationsShowALightBaseBelowWhiteAndBrighterHoles) {
  const struct {
    const char* format;
    float window_left;  // picture window's left edge as a share of the gate width
  } cases[] = {
      {"film_gates_academy_super_35mm_137", 620.0f / 4096.0f},
      {"film_gates_widescreen_35mm_185", 624.0f / 4096.0f},
      {"film_gates_ultra_panavision_65mm_276", 590.0f / 8400.0f},
  };
  const FloatImage source = flat_frame(1920, 1080, 0.5f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto instance = overscan_instance();
    ASSERT_EQ(choose(*instance, kGate, c.format), kOfxStatOK);
    ASSERT_EQ(instance->set_param("overscanPerforationType", "1"), kOfxStatOK);
    const Rendered out = render(*instance, source, false);
    ASSERT_EQ(out.status, kOfxStatOK);
    std::vector<float> band;
    std::size_t white = 0;
    const int stop = static_cast<int>(c.window_left * 1920.0f) - 8;
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < stop; ++x) {
        const float* p = out.image.pixel(x, y);
        const float l = luma(p);
        if (l < 0.1f) continue;  // the gate
        band.push_back(l);
        // White: what the gate's 255/256 opacity lets white become over the picture.
        white += p[0] >= 0.99f && p[1] >= 0.99f && p[2] >= 0.99f;
      }
    }
    ASSERT_GT(band.size(), 1080u * 40);
    std::sort(band.begin(), band.end());
    const float base = band[band.size() / 2];  // most of the band is base
    std::size_t holes = 0;
    for (float l : band) holes += l >= base + 0.15f;
    std::printf("%s: band %zu pixels, %.1f %% white, base luma %.3f, %.1f %% at least 0.15 above it\n", c.format,
                band.size(), 100.0 * white / band.size(), base, 100.0 * holes / band.size());
    EXPECT_GT(base, 0.55f) << "a print's base is light";
    EXPECT_LT(base, 0.9f) << "and below white";
    EXPECT_LT(white, band.size() * 35 / 100);
    // The holes: a good part of the band, clearly brighter than the base.
    EXPECT_GT(holes, band.size() / 10);
    EXPECT_LT(holes, band.size() * 45 / 100);
  }
}

}  // namespace
}  // namespace render_test
