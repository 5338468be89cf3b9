// The film-look stages run together in one strip pass (print, normaliser, expand, colour head,
// saturation) against the same stages run one after another, and the chain's choice of which
// stages go into which pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/ColorHead.h"
#include "framework/FilmExpand.h"
#include "framework/FilmLookPass.h"
#include "framework/FilmPrint.h"
#include "framework/FilmProfileKernel.h"
#include "framework/FilmSaturation.h"
#include "framework/processor/Base.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;
using P = FilmLookPass;

TEST(FilmLookPass, PlanSplitsAroundTheStagesThatRunBetween) {
  struct Case {
    const char* name;
    std::uint32_t running;
    bool split_before_expand, split_before_saturation;
    std::uint32_t front, back;
  };
  const std::uint32_t all = P::kPrint | P::kNormalize | P::kExpand | P::kColorHead | P::kSaturation;
  for (const Case& c : {
           Case{"defaults", P::kNormalize | P::kExpand | P::kSaturation, false, false,
                P::kNormalize | P::kExpand | P::kSaturation, 0},
           Case{"everything, nothing between", all, false, false, all, 0},
           Case{"a profile after the normaliser", all, true, false, P::kPrint | P::kNormalize,
                P::kExpand | P::kColorHead | P::kSaturation},
           Case{"damage before the saturation", all, false, true, all & ~P::kSaturation, 0},
           Case{"both splits", all, true, true, P::kPrint | P::kNormalize, P::kExpand | P::kColorHead},
           Case{"both splits leave single stages alone", P::kNormalize | P::kExpand | P::kSaturation, true, true, 0,
                0},
           Case{"one stage", P::kExpand, false, false, 0, 0},
           Case{"a split with nothing before it", P::kExpand | P::kSaturation, true, false, 0,
                P::kExpand | P::kSaturation},
       }) {
    SCOPED_TRACE(c.name);
    const auto plan = P::plan(c.running, c.split_before_expand, c.split_before_saturation);
    EXPECT_EQ(plan.front, c.front);
    EXPECT_EQ(plan.back, c.back);
  }
}

// The look's settings of the cases: print corrections (a curve and colour density), levels,
// a colour head with toning, a lower saturation.
State with_look(State s) {
  s.print_options.exposure = 0.4f;
  s.print_options.tonal_contrast.value = 15.0f;
  s.print_options.color_density.value = 25.0f;
  s.print_options.saturation.value = 70.0f;
  s.print_options.color_head.enabled = true;
  s.print_options.color_head.yellow.value = -12.0f;
  s.print_options.color_head.cyan.value = 20.0f;
  s.print_options.color_head.blending.opacity.value = 80.0f;
  s.print_options.toning.enabled = true;
  s.print_options.toning.shadows.value = 40.0f;
  s.print_options.toning.highlights.value = -30.0f;
  s.expand.blacks.value = 4.0f;
  s.expand.whites.value = 93.0f;
  return s;
}
State look_state() { return with_look(State{}); }

struct LookStages {
  std::shared_ptr<FilmPrintKernel> print;
  std::shared_ptr<FilmNormalizeKernel> normalize;
  std::shared_ptr<FilmExpandKernel> expand;
  std::shared_ptr<ColorHeadKernel> head;
  std::shared_ptr<FilmSaturationKernel> saturation;
};

LookStages make_stages(const State& state) {
  LookStages s{std::make_shared<FilmPrintKernel>(gpu_queue(), state),
               std::make_shared<FilmNormalizeKernel>(gpu_queue()),
               std::make_shared<FilmExpandKernel>(gpu_queue(), state),
               std::make_shared<ColorHeadKernel>(gpu_queue(), state),
               std::make_shared<FilmSaturationKernel>(gpu_queue(), state)};
  s.print->update(state);
  return s;
}

// The stages of `bits` one after another, each writing a frame of its own.
std::vector<float> run_one_by_one(const LookStages& s, std::uint32_t bits, std::shared_ptr<TextureHolder> frame,
                                  int w, int h, TextureDesc::PixelFormat format = TextureDesc::rgba32float) {
  const std::pair<std::uint32_t, Kernel*> order[] = {{P::kPrint, s.print.get()},
                                                     {P::kNormalize, s.normalize.get()},
                                                     {P::kExpand, s.expand.get()},
                                                     {P::kColorHead, s.head.get()},
                                                     {P::kSaturation, s.saturation.get()}};
  for (const auto& [bit, stage] : order) {
    if (!(bits & bit)) continue;
    auto next = test::make_empty(w, h, format);
    stage->process(frame, next);
    frame = next;
  }
  return test::read_pixels(frame);
}

TEST(FilmLookPass, OnePassMatchesTheStagesRunOneAfterAnother) {
  const int w = 45, h = 7;  // a last strip of 13 texels
  const auto pixels = test::random_frame(w, h, 41, -0.1f, 1.15f);
  // Mask 0 on the left third, a ramp over the rest.
  std::vector<float> mask(static_cast<std::size_t>(w) * h * 4, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = w / 3; x < w; ++x)
      for (int k = 0; k < 4; ++k) mask[4 * (y * w + x) + k] = static_cast<float>(x) / (w - 1);
  const std::uint32_t all = P::kPrint | P::kNormalize | P::kExpand | P::kColorHead | P::kSaturation;
  struct Case {
    const char* name;
    std::uint32_t bits;
    bool masked;
    TextureDesc::PixelFormat format = TextureDesc::rgba32float;
  };
  // In half-float frames the stages one by one round every intermediate frame to half floats
  // and the pass does not: they agree to a few half-float steps (2^-11 below 1, 2^-10 above; the
  // largest difference seen is one step).
  const auto half = TextureDesc::rgba16float;
  for (const Case& c : {Case{"every stage", all, false}, Case{"every stage, masked colour head", all, true},
                        Case{"the defaults' stages", P::kNormalize | P::kExpand | P::kSaturation, false},
                        Case{"print and normaliser", P::kPrint | P::kNormalize, false},
                        Case{"expand, colour head, saturation", P::kExpand | P::kColorHead | P::kSaturation, true},
                        Case{"every stage, half floats", all, true, half},
                        Case{"the defaults' stages, half floats", P::kNormalize | P::kExpand | P::kSaturation, false,
                             half}}) {
    SCOPED_TRACE(c.name);
    const State state = look_state();
    const LookStages stages = make_stages(state);
    if (c.masked) stages.head->set_overscan_mask(test::make_texture(mask, w, h));
    const auto expected = run_one_by_one(stages, c.bits, test::make_texture(pixels, w, h, c.format), w, h, c.format);

    FilmLookPass pass(gpu_queue());
    pass.set_objects({stages.print, stages.normalize, stages.expand, stages.head, stages.saturation});
    pass.set_stages(c.bits);
    ASSERT_EQ(pass.stages(), c.bits);
    auto destination = test::make_empty(w, h, c.format);
    pass.process(test::make_texture(pixels, w, h, c.format), destination);
    const auto out = test::read_pixels(destination);
    ASSERT_EQ(out.size(), expected.size());
    const double tolerance = c.format == half ? 1.5e-3 : 2e-6;
    double moved = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], tolerance) << "texel " << i / 4 << " channel " << i % 4;
      moved += std::fabs(out[i] - pixels[i]);
    }
    EXPECT_GT(moved / static_cast<double>(out.size()), 1e-3) << "the stages change the frame";
  }
}

// The base chain with only the film look's sections: its passes give what its stage objects
// give one after another, and the stages they take over do not run a second time.
TEST(FilmLookPass, ChainRunsItsStagesOnceInThePasses) {
  const int w = 37, h = 6;
  const auto pixels = test::random_frame(w, h, 43, 0.0f, 1.1f);
  State available = test::unavailable_state();
  available.film.available = true;
  available.expand.available = true;
  available.print_options.available = true;
  available.print_options.color_head.available = true;
  available.film_breath.available = true;

  struct Case {
    const char* name;
    State state;
    std::uint32_t front;
  };
  std::vector<Case> cases;
  // The full edition's defaults: expand (a clamp at its default points) and saturation. The film
  // section is on, but with no film profile in the store there is no table for the normaliser
  // to prepare, so it stays out.
  cases.push_back({"defaults", available, P::kExpand | P::kSaturation});
  const State look = with_look(available);
  cases.push_back({"print corrections and colour head", look,
                   P::kPrint | P::kExpand | P::kColorHead | P::kSaturation});
  // Film breath alone drives the print and the colour head, with the print section off.
  State breath = available;
  breath.print_options.enabled = false;
  breath.film.enabled = false;  // and without the film section, no normaliser
  breath.film_breath.enabled = true;
  breath.print_options.exposure = 0.05f;
  breath.print_options.tonal_contrast.value = -2.0f;
  breath.print_options.color_head.magenta.value = 3.0f;
  cases.push_back({"film breath", breath, P::kPrint | P::kExpand | P::kColorHead | P::kSaturation});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    processor::Base base(gpu_queue(), c.state);
    base.update(c.state);
    ASSERT_TRUE(base.look_front && base.look_back);
    EXPECT_EQ(base.look_front->stages(), c.front);
    EXPECT_EQ(base.look_back->stages(), 0u);
    auto destination = test::make_empty(w, h);
    base.process(test::make_texture(pixels, w, h), destination, true);
    const auto out = test::read_pixels(destination);

    const LookStages stages{base.film_print, base.film_normalize, base.film_expand, base.color_head,
                            base.film_saturation};
    const auto expected = run_one_by_one(stages, c.front, test::make_texture(pixels, w, h), w, h);
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_NEAR(out[i], expected[i], 2e-6) << "texel " << i / 4 << " channel " << i % 4;
  }
}

// Film damage between the colour head and the saturation leaves the saturation to run by itself
// after it.
TEST(FilmLookPass, DamageKeepsTheSaturationAfterIt) {
  State state = test::unavailable_state();
  state.film.available = true;
  state.expand.available = true;
  state.print_options.available = true;
  state.print_options.color_head.available = true;
  state.print_options.color_head.enabled = true;
  state.film_damage.available = true;
  state.film_damage.enabled = true;
  processor::Base base(gpu_queue(), state);
  base.update(state);
  EXPECT_EQ(base.look_front->stages(), P::kExpand | P::kColorHead);
  EXPECT_EQ(base.look_back->stages(), 0u);
}

}  // namespace
}  // namespace tessaran
