// The colour stages in their chains: the input and output transforms follow the selected
// colour space, and the clipping display judges the frame in the working encoding.
#include <gtest/gtest.h>

#include <vector>

#include "colour/support/Gpu.h"
#include "framework/ClippingColors.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "framework/processor/Base.h"
#include "framework/processor/Post.h"

namespace tessaran {
namespace {

using namespace test;

// Every section switched off, the input list of the extended edition behind the input section.
State quiet_state(const std::string& space_id) {
  State state = default_state();
  state.input.enabled = false;
  state.input.ca_reduction.enabled = false;
  state.expand.enabled = false;
  state.print_options.enabled = false;
  state.print_options.color_head.enabled = false;
  state.film.enabled = false;
  state.grain_options.enabled = false;
  state.bloom_options.enabled = false;
  state.halation_options.enabled = false;
  state.vignette_options.enabled = false;
  state.film_breath.enabled = false;
  state.film_damage.enabled = false;
  state.overscan.enabled = false;
  state.gate_weave.enabled = false;
  const processor::video::StreamInputPlugin list(4, true, false);
  state.input.default_space = list.default_space;
  state.input.space = list.get(list.index_of_id(space_id));
  return state;
}

std::vector<float> run_base(const State& state, const std::vector<float>& pixels, std::uint64_t width) {
  processor::Base base(colour_queue(), state);
  base.update(state);
  auto destination = blank(width, 1);
  base.process(upload(pixels, width, 1), destination, true);
  return download(destination);
}

TEST(ColourChains, BaseTransformsFollowTheSelectedSpace) {
  const std::vector<float> pixels = {0.5f, 0.625f, 0.75f, 1.0f, 0.125f, 0.25f, 0.875f, 0.5f};
  // The default space with every effect off: neither transform runs.
  const State rec709 = quiet_state("rec_709_g22");
  processor::Base base(colour_queue(), rec709);
  ASSERT_TRUE(base.stream_in && base.stream_out && base.source_boost && base.ca_reduction);
  EXPECT_EQ(base.index_of(std::static_pointer_cast<Kernel>(base.stream_in)), 0);
  EXPECT_EQ(base.index_of(std::static_pointer_cast<Kernel>(base.stream_out)),
            static_cast<int>(base.size()) - 1);
  EXPECT_EQ(run_base(rec709, pixels, 2), pixels);

  // Cineon input alone makes both transforms run: decoded on the way in, not re-encoded.
  const auto out = run_base(quiet_state("cineon_log"), pixels, 2);
  const float decoded[6] = {0.4590f, 0.6657f, 0.8404f, 0.0154f, 0.1218f, 0.9479f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i + i / 3], decoded[i], 1e-3f);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[7], 0.5f);

  // A space with both tables brings colours inside the working gamut back where they started.
  const std::vector<float> gentle = {0.5f, 0.55f, 0.45f, 1.0f, 0.3f, 0.3f, 0.3f, 0.5f};
  const auto back = run_base(quiet_state("dvr_wg_rec709"), gentle, 2);
  for (std::size_t i = 0; i < gentle.size(); ++i) EXPECT_NEAR(back[i], gentle[i], 3e-3f);
}

TEST(ColourChains, PostClippingDisplayJudgesTheWorkingEncoding) {
  // A Cineon code of 0.05 is below the Cineon black: black in the working encoding.
  const std::vector<float> pixels = {0.05f, 0.05f, 0.05f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f};
  for (const char* id : {"rec_709_g22", "cineon_log"}) {
    SCOPED_TRACE(id);
    State state = quiet_state(id);
    state.output.available = false;
    state.gate_weave.available = false;
    state.output.clipping_colors.enabled = true;
    processor::Post post(colour_queue(), state);
    ASSERT_TRUE(post.clipping_colors && post.stream_in && post.stream_out);
    post.update(state);
    auto destination = blank(2, 1);
    post.process(upload(pixels, 2, 1), destination, false);
    const auto out = download(destination);
    if (std::string(id) == "cineon_log") {
      EXPECT_EQ((std::vector<float>{out[0], out[1], out[2]}), (std::vector<float>{0.0f, 0.0f, 1.0f}));
      EXPECT_NEAR(out[4], 0.4590f, 1e-3f);  // decoded, then left in the working encoding
    } else {
      EXPECT_EQ(out, pixels);
    }
  }
}

}  // namespace
}  // namespace tessaran
