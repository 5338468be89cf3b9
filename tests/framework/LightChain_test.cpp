// The light stages in the base chain: which of them exist for which sections, their switches,
// and a chain run (every stage reads and writes the chain's one texture) against each stage
// run into a texture of its own.
#include <gtest/gtest.h>

#include "framework/FilmBloom.h"
#include "framework/FilmHalation.h"
#include "framework/FilmHalationBloomMixer.h"
#include "framework/Vignette.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Starts from test::unavailable_state and marks only the halation, bloom and vignette sections
// available, giving halation and bloom a basic_size of 40; the enabled switches stay as that state
// has them, and tests turn them on where needed.
State light_sections(bool halation, bool bloom, bool vignette) {
  State state = test::unavailable_state();
  state.halation_options.available = halation;
  state.bloom_options.available = bloom;
  state.vignette_options.available = vignette;
  state.halation_options.basic_size = 40.0f;
  state.bloom_options.basic_size = 40.0f;
  return state;
}

TEST(LightChain, GlowStagesExistByAvailabilityAndTheMixerReplacesBoth) {
  // Each row gives which glow sections are available, then which of mixer, lone halation and lone
  // bloom must exist: the mixer appears only when both are available, and a lone stage only when
  // its section is the single glow one.
  struct Case {
    bool halation, bloom;
    bool mixer, alone_h, alone_b;
  } cases[] = {{true, true, true, false, false},
               {true, false, false, true, false},
               {false, true, false, false, true},
               {false, false, false, false, false}};
  for (const auto& c : cases) {
    processor::Base base(gpu_queue(), light_sections(c.halation, c.bloom, true));
    EXPECT_EQ(base.halation_bloom_mixer != nullptr, c.mixer);
    EXPECT_EQ(base.halation != nullptr, c.alone_h);
    EXPECT_EQ(base.bloom != nullptr, c.alone_b);
    ASSERT_NE(base.vignette, nullptr);
    // Counts the glow stage plus the vignette, e.g. halation alone gives halation and vignette, so
    // 2; no glow section leaves the vignette alone, so 1.
    EXPECT_EQ(base.size(), (c.halation || c.bloom ? 2u : 1u));
  }
  // With vignette unavailable as well, no vignette stage is built.
  EXPECT_EQ(processor::Base(gpu_queue(), light_sections(false, false, false)).vignette, nullptr);
}

// Runs the whole Film processor from a fresh input texture into a separate empty destination and
// reads the destination back.
std::vector<float> run_film(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  processor::Film film(gpu_queue(), state);
  film.process(test::make_texture(pixels, w, h), destination, false);
  return test::read_pixels(destination);
}

// Builds only the given stage from the same state and runs it from the frame into its own
// destination, giving the reference the chain result is compared with.
template <class Stage>
std::vector<float> run_stage(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  Stage stage(gpu_queue(), state);
  stage.process(test::make_texture(pixels, w, h), destination);
  return test::read_pixels(destination);
}

// A random frame with a bright patch over x in [w/3, w/2) and y in [h/3, h/2); for 64 by 40 that
// is x 21 to 31 and y 13 to 19.
std::vector<float> lit_chain_frame(int w, int h) {
  auto pixels = test::random_frame(w, h, 61, -0.2f, 0.6f);
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = w / 3; x < w / 2; ++x) {
      // Pixels are four floats, row by row; the size_t cast keeps y times w from being computed in
      // int.
      float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = 3.0f;
      p[1] = 2.0f;
      p[2] = 1.5f;
    }
  return pixels;
}

TEST(LightChain, EverySectionOffPassesTheFrameBitExact) {
  const int w = 64, h = 40;
  const auto pixels = lit_chain_frame(w, h);
  // Sections are available but not switched on, so the frame must come back unchanged for the
  // mixer case, the halation-only case and the bloom-only case without vignette.
  EXPECT_EQ(run_film(light_sections(true, true, true), pixels, w, h), pixels);
  EXPECT_EQ(run_film(light_sections(true, false, true), pixels, w, h), pixels);
  EXPECT_EQ(run_film(light_sections(false, true, false), pixels, w, h), pixels);
}

// In the chain each stage reads and writes one texture; the result is that of the stage run
// from the frame into a texture of its own.
TEST(LightChain, StagesInTheChainGiveWhatTheyGiveAlone) {
  const int w = 64, h = 40;
  const auto pixels = lit_chain_frame(w, h);
  State state = light_sections(true, false, true);
  state.halation_options.enabled = true;
  EXPECT_EQ(run_film(state, pixels, w, h), run_stage<HalationKernel>(state, pixels, w, h));

  state = light_sections(false, true, true);
  state.bloom_options.enabled = true;
  EXPECT_EQ(run_film(state, pixels, w, h), run_stage<FilmBloomKernel>(state, pixels, w, h));

  state = light_sections(true, true, true);
  state.halation_options.enabled = true;
  state.bloom_options.enabled = true;
  EXPECT_EQ(run_film(state, pixels, w, h), run_stage<HalationBloomMixer>(state, pixels, w, h));

  state = light_sections(true, true, true);
  state.vignette_options.enabled = true;
  EXPECT_EQ(run_film(state, pixels, w, h), run_stage<VignetteKernel>(state, pixels, w, h));
}

TEST(LightChain, OverscanSwitchedOnTakesTheVignettesPlace) {
  const int w = 32, h = 18;
  const auto pixels = test::random_frame(w, h, 62, 0.1f, 0.9f);
  State state = light_sections(false, false, true);
  state.vignette_options.enabled = true;
  // Checks first that the vignette alters the frame, so the equality after overscan shows the
  // vignette was skipped.
  EXPECT_NE(run_film(state, pixels, w, h), pixels);
  state.overscan.enabled = true;
  EXPECT_EQ(run_film(state, pixels, w, h), pixels);
}

}  // namespace
}  // namespace tessaran
