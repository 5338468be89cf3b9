// The film-damage page and stage of the full edition, driven through the test host: the page as
// described, its presets, its switches, and frames rendered with damage, alone and from two
// instances at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ofx/api/ofxParam.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

std::string kind_param(const std::string& kind, const char* suffix) { return "filmDamageGroup" + kind + suffix; }

TEST(FilmDamage, PageHoldsFiveParametersPerKindThenTheGlobalOnes) {
  auto& params = full_descriptor().params();
  const auto* page = params.find("filmDamageGroup");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->props().get_string(kOfxPropLabel), "Film Damage");
  std::vector<std::string> expected{"filmDamageGlobalPresetSelector"};
  for (const char* kind : {"Dust", "Hairs", "Scratches"}) {
    for (const char* suffix : {"_amount", "_scale", "_size_balance", "_negative_balance", "_enabled"})
      expected.push_back(kind_param(kind, suffix));
  }
  for (const char* id : {"amountImpactDamageGroup", "filmDamageGlobalPeriod", "filmDamageGlobalOpacity",
                         "filmDamageGlobalChromaticity", "filmDamageAmountJitter", "filmDamageEnabled"})
    expected.push_back(id);
  EXPECT_EQ(page->props().get_strings(kOfxParamPropPageChild), expected);

  // Numbers from each kind's defaults: amount, scale, size balance, white-black.
  const struct {
    const char* kind;
    int amount;
    double scale, size_balance;
  } kinds[] = {{"Dust", 4, 50, 50}, {"Hairs", 4, 50, 50}, {"Scratches", 2, 20, 25}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    const std::string n = k.kind;
    const auto* amount = params.find(kind_param(n, "_amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->props().get_string(kOfxPropLabel), n + " Amount");
    EXPECT_EQ(amount->props().get_int(kOfxParamPropDefault), k.amount);
    EXPECT_EQ(amount->props().get_int(kOfxParamPropMin), 0);
    EXPECT_EQ(amount->props().get_int(kOfxParamPropMax), 128);
    const struct {
      const char* suffix;
      const char* label;
      std::string hint;
      double value;
    } doubles[] = {{"_scale", "Scale", n + " Scale", k.scale},
                   {"_size_balance", "Size Balance", n + " Size Balance", k.size_balance},
                   {"_negative_balance", "White-Black", n + " White-Black", 0}};
    for (const auto& d : doubles) {
      const auto* p = params.find(kind_param(n, d.suffix));
      ASSERT_NE(p, nullptr) << d.suffix;
      EXPECT_EQ(p->props().get_string(kOfxPropLabel), d.label);
      EXPECT_EQ(p->props().get_string(kOfxParamPropHint), d.hint);
      EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropDefault), d.value);
      EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropMin), 0.0);
      EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropMax), 100.0);
      EXPECT_DOUBLE_EQ(p->props().get_double(kOfxParamPropIncrement), 0.1);
    }
    const auto* on = params.find(kind_param(n, "_enabled"));
    EXPECT_EQ(on->props().get_string(kOfxPropLabel), n + " Enabled");
    EXPECT_EQ(on->props().get_int(kOfxParamPropDefault), 1);
    EXPECT_EQ(on->props().get_int(kOfxParamPropAnimates), 0);
  }
  const auto* total = params.find("amountImpactDamageGroup");
  EXPECT_DOUBLE_EQ(total->props().get_double(kOfxParamPropMin), -50.0);
  EXPECT_DOUBLE_EQ(total->props().get_double(kOfxParamPropMax), 50.0);
  EXPECT_DOUBLE_EQ(total->props().get_double(kOfxParamPropIncrement), static_cast<double>(0.1f));
  const auto* period = params.find("filmDamageGlobalPeriod");
  EXPECT_EQ(period->props().get_int(kOfxParamPropDefault), 1);
  EXPECT_EQ(period->props().get_int(kOfxParamPropMax), 120);
  EXPECT_EQ(period->props().get_string(kOfxParamPropHint), "The Frequency of Amount Changing in Frames");
  const auto* jitter = params.find("filmDamageAmountJitter");
  EXPECT_EQ(jitter->props().get_string(kOfxPropLongLabel), "Amount Jitter Enabled");
  EXPECT_EQ(jitter->props().get_int(kOfxParamPropDefault), 1);
  const auto* enabled = params.find("filmDamageEnabled");
  EXPECT_EQ(enabled->props().get_string(kOfxPropLabel), "Enabled");
  EXPECT_EQ(enabled->props().get_string(kOfxPropLongLabel), "All Damage Enabled");
  EXPECT_EQ(enabled->props().get_int(kOfxParamPropDefault), 0);
  // The shipped edition has no such page.
  OfxStatus status = kOfxStatFailed;
  EXPECT_EQ(plugin().context_descriptor(kOfxImageEffectContextFilter, &status)->params().find("filmDamageGroup"),
            nullptr);
}

TEST(FilmDamage, PresetsSetThePageAndOnlyCustomLeavesItEditable) {
  auto instance = make_instance(full_plugin());
  EXPECT_EQ(str_choice_values(*instance, "filmDamageGlobalPresetSelector"),
            (std::vector<std::string>{"custom", "clean", "used", "archive"}));
  EXPECT_EQ(chosen(*instance, "filmDamageGlobalPresetSelector"), "used");
  const std::vector<std::string> driven = {kind_param("Dust", "_amount"), kind_param("Scratches", "_scale"),
                                           kind_param("Hairs", "_enabled"), "filmDamageGlobalOpacity",
                                           "filmDamageGlobalPeriod", "filmDamageGlobalChromaticity"};
  for (const auto& id : driven) EXPECT_FALSE(param_enabled(*instance, id)) << id;
  for (const char* id : {"amountImpactDamageGroup", "filmDamageAmountJitter", "filmDamageEnabled"})
    EXPECT_TRUE(param_enabled(*instance, id)) << id;

  ASSERT_EQ(choose(*instance, "filmDamageGlobalPresetSelector", "archive"), kOfxStatOK);
  EXPECT_DOUBLE_EQ(std::stod(param_text(*instance, "amountImpactDamageGroup")), 30.0);
  EXPECT_DOUBLE_EQ(std::stod(param_text(*instance, "filmDamageGlobalOpacity")), 100.0);
  ASSERT_EQ(choose(*instance, "filmDamageGlobalPresetSelector", "clean"), kOfxStatOK);
  EXPECT_DOUBLE_EQ(std::stod(param_text(*instance, "amountImpactDamageGroup")), -30.0);
  EXPECT_DOUBLE_EQ(std::stod(param_text(*instance, "filmDamageGlobalOpacity")), 60.0);
  EXPECT_EQ(param_text(*instance, kind_param("Scratches", "_amount")), "2");

  ASSERT_EQ(choose(*instance, "filmDamageGlobalPresetSelector", "custom"), kOfxStatOK);
  for (const auto& id : driven) EXPECT_TRUE(param_enabled(*instance, id)) << id;
  // Choosing "custom" keeps what the last preset set.
  EXPECT_DOUBLE_EQ(std::stod(param_text(*instance, "filmDamageGlobalOpacity")), 60.0);
}

TEST(FilmDamage, DisableAllToolsSwitchesDamageAndItsJitterOff) {
  auto instance = make_instance(full_plugin());
  ASSERT_EQ(instance->set_param("filmDamageEnabled", "true"), kOfxStatOK);
  ASSERT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(param_text(*instance, "filmDamageEnabled"), "false");
  EXPECT_EQ(param_text(*instance, "filmDamageAmountJitter"), "false");
}

// An instance of the full edition with grain off, damage on by hand, and counts that do not
// jitter; `amount` for every kind.
std::unique_ptr<ofxhost::Instance> damage_instance(int amount) {
  auto instance = make_instance(full_plugin());
  EXPECT_EQ(instance->set_param("grainEnabled", "false"), kOfxStatOK);
  EXPECT_EQ(choose(*instance, "filmDamageGlobalPresetSelector", "custom"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("filmDamageAmountJitter", "false"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("filmDamageEnabled", "true"), kOfxStatOK);
  for (const char* kind : {"Dust", "Hairs", "Scratches"})
    EXPECT_EQ(instance->set_param(kind_param(kind, "_amount"), std::to_string(amount)), kOfxStatOK);
  return instance;
}

TEST(FilmDamage, DamageChangesColourInPlacesAndAmountZeroChangesNothing) {
  const FloatImage frame = ramp_frame(640, 360);
  auto off = make_instance(full_plugin());
  ASSERT_EQ(off->set_param("grainEnabled", "false"), kOfxStatOK);
  for (const bool opencl : {false, true}) {
    SCOPED_TRACE(opencl ? "host queue" : "plug-in queue");
    const Rendered untouched = render(*off, frame, opencl);
    ASSERT_EQ(untouched.status, kOfxStatOK);

    auto none = damage_instance(0);
    const Rendered zero = render(*none, frame, opencl);
    ASSERT_EQ(zero.status, kOfxStatOK);
    EXPECT_EQ(zero.image.pixels, untouched.image.pixels);

    auto some = damage_instance(40);
    const Rendered damaged = render(*some, frame, opencl);
    ASSERT_EQ(damaged.status, kOfxStatOK);
    ASSERT_TRUE(all_finite(damaged.image));
    EXPECT_EQ(max_alpha_difference(damaged.image, untouched.image), 0.0f);
    const std::size_t changed = changed_pixels(damaged.image, untouched.image, 1e-3f);
    // 120 patches, a few texels across at a sixth of the reference width: visible, but only in
    // places.
    EXPECT_GT(changed, 40u);
    EXPECT_LT(changed, frame.pixels.size() / 4 / 4);
  }
}

// Two instances drawing damage at once on four host threads each, half of the frames through
// the host's queue: the repository's first filing of the images and the patch caches are
// shared by all of them.
TEST(FilmDamage, TwoInstancesRenderInParallel) {
  const FloatImage frame = flat_frame(480, 270, 0.3f);
  auto off = make_instance(full_plugin());
  ASSERT_EQ(off->set_param("grainEnabled", "false"), kOfxStatOK);
  const Rendered untouched = render(*off, frame, false);
  ASSERT_EQ(untouched.status, kOfxStatOK);

  auto a = damage_instance(40);
  auto b = damage_instance(40);
  constexpr int kThreads = 4;
  constexpr int kFrames = 2;
  std::vector<Rendered> frames(2 * kThreads * kFrames);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreads; ++t) {
    threads.emplace_back([&, t] {
      ofxhost::Instance& instance = t < kThreads ? *a : *b;
      for (int f = 0; f < kFrames; ++f) {
        Rendered& r = frames[t * kFrames + f];
        // Both instances render the same frame times, each thread frames of its own.
        ofxhost::RenderOptions at;
        at.time = (t % kThreads) * kFrames + f;
        r = render(instance, frame, t % 2 == 0, at);
        if (r.status != kOfxStatOK) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures.load(), 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(all_finite(frames[i].image));
    EXPECT_EQ(max_alpha_difference(frames[i].image, untouched.image), 0.0f);
    EXPECT_GT(changed_pixels(frames[i].image, untouched.image, 1e-3f), 0u);
  }
  // Every frame draws its own patches, and the same frame with the same settings and seed draws
  // the same ones in either instance, however the renders interleave.
  EXPECT_GT(max_colour_difference(frames[0].image, frames[1].image), 1e-3f);
  for (std::size_t i = 0; i < frames.size() / 2; ++i)
    EXPECT_EQ(max_colour_difference(frames[i].image, frames[i + frames.size() / 2].image), 0.0f) << i;
}

// What a run of frames shows of the damage on a flat mid-grey 1080p frame, everything else off:
// how many frames carry at least one visible mark, and how many pixels are marked per frame.
// A pixel is marked where a channel moved by more than 0.02 (about five steps of an 8-bit
// picture).
struct MarkRun {
  int frames = 0;
  int marked_frames = 0;
  double pixels_per_frame = 0;
  double changed_per_frame = 0;  // pixels changed at all (by more than 0.001)
};

MarkRun marks_over(ofxhost::Instance& instance, int frames) {
  const FloatImage grey = flat_frame(1920, 1080, 0.5f);
  MarkRun run;
  run.frames = frames;
  std::size_t pixels = 0, changed = 0;
  for (int f = 0; f < frames; ++f) {
    ofxhost::RenderOptions options;
    options.time = f;  // a new frame, new damage
    const Rendered out = render(instance, grey, true, options);
    EXPECT_EQ(out.status, kOfxStatOK);
    const std::size_t marked = changed_pixels(out.image, grey, 0.02f);
    pixels += marked;
    changed += changed_pixels(out.image, grey, 1e-3f);
    run.marked_frames += marked > 0;
  }
  run.pixels_per_frame = static_cast<double>(pixels) / frames;
  run.changed_per_frame = static_cast<double>(changed) / frames;
  return run;
}

// Only the damage on (with its jitter, which the switch-off button also clears), computing in
// full precision so that untouched pixels come out exactly; `preset` chosen, or "custom" with
// `amount` of every kind.
std::unique_ptr<ofxhost::Instance> damage_only(const char* preset, int amount = -1) {
  auto instance = make_instance(full_plugin());
  EXPECT_EQ(instance->press("allDisableButton"), kOfxStatOK);
  EXPECT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  EXPECT_EQ(choose(*instance, "filmDamageGlobalPresetSelector", preset), kOfxStatOK);
  EXPECT_EQ(instance->set_param("filmDamageEnabled", "true"), kOfxStatOK);
  EXPECT_EQ(instance->set_param("filmDamageAmountJitter", "true"), kOfxStatOK);
  if (amount >= 0) {
    for (const char* kind : {"Dust", "Hairs", "Scratches"})
      EXPECT_EQ(instance->set_param(kind_param(kind, "_amount"), std::to_string(amount)), kOfxStatOK);
  }
  return instance;
}

// The looks the presets promise on a 1080p frame: the default preset marks most frames with a
// few small specks and strands (every frame may draw none of a kind: the counts jitter down to
// zero), Clean Print less, Archive Reel more, and 128 marks of every kind a badly worn print.
TEST(FilmDamage, MarksPerFrameOnA1080pGreyFrameFollowThePresets) {
  struct Case {
    const char* name;
    const char* preset;
    int amount;
    int frames;
    double marked_share;      // at least this share of the frames carries a mark
    double pixels_at_least;   // marked pixels per frame, on average
    double pixels_at_most;
  };
  const Case cases[] = {
      {"Used Print (default)", "used", -1, 24, 0.75, 50, 5000},
      {"Clean Print", "clean", -1, 24, 0.25, 8, 5000},
      {"Archive Reel", "archive", -1, 24, 0.75, 60, 10000},
      {"Custom, 128 of each", "custom", 128, 8, 1.0, 5000, 100000},
  };
  std::vector<double> per_frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto instance = damage_only(c.preset, c.amount);
    const MarkRun run = marks_over(*instance, c.frames);
    std::printf("%-22s frames with a mark %2d of %2d, marked pixels per frame %.0f (changed at all %.0f)\n", c.name,
                run.marked_frames, run.frames, run.pixels_per_frame, run.changed_per_frame);
    EXPECT_GE(run.marked_frames, c.marked_share * c.frames);
    EXPECT_GE(run.pixels_per_frame, c.pixels_at_least);
    EXPECT_LE(run.pixels_per_frame, c.pixels_at_most);
    per_frame.push_back(run.pixels_per_frame);
  }
  // Clean below the default; either preset far below 128 of each. (The default and Archive
  // differ by one mark of two kinds, too little to order them over a few frames.)
  EXPECT_LT(per_frame[1], per_frame[0]);
  EXPECT_LT(5 * per_frame[2], per_frame[3]);
}

}  // namespace
}  // namespace render_test
