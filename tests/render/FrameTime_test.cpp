// A frame is a function of its time, the instance's seed, its settings and its source: the test
// host renders frame ranges of the full edition in order on one thread, shuffled on several
// threads, one frame alone, with a new instance for every frame and in separate processes, and
// every way must give the same frames, bit for bit. Consecutive frames of a still must still
// differ (new grain, moving weave and breath), and two seeds must give unrelated grain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"
#include "tools/ofxhost/ImageFile.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;
using tessaran::test::quote;
using tessaran::test::run_command;

constexpr int kWidth = 192;
constexpr int kHeight = 108;

// A smooth still: sine waves in both directions over a grey level, so that a sub-pixel shift
// of the picture shows in every pixel and can be measured from the image alone.
FloatImage still_frame(int width, int height) {
  FloatImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float* p = image.pixel(x, y);
      const float u = 0.5f + 0.2f * std::sin(6.2831853f * static_cast<float>(x) / 37.0f);
      const float v = 0.2f * std::sin(6.2831853f * static_cast<float>(y) / 29.0f);
      p[0] = u + v;
      p[1] = u - 0.5f * v;
      p[2] = 0.5f * (u + v) + 0.1f;
      p[3] = 1.0f;
    }
  return image;
}

const fs::path& work_folder() {
  static const fs::path folder = [] {
    const fs::path root = fs::path(tessaran::test::fresh_directory("frame_time"));
    ofxhost::write_image((root / "still.tif").string(), still_frame(kWidth, kHeight));
    ofxhost::write_image((root / "grey.tif").string(), flat_frame(kWidth, kHeight, 0.45f));
    return root;
  }();
  return folder;
}

struct HostRun {
  int status = -1;
  nlohmann::json summary;
  std::vector<FloatImage> frames;  // by frame number from the range's first
};

// ofxhost render of the full edition over frames first..last of `input` (a file of the work
// folder), every frame written; `extra` holds further options.
HostRun host_run(const std::string& name, const std::vector<std::string>& sets, int first, int last,
                 const std::string& extra, const std::string& input = "still.tif") {
  const fs::path folder = work_folder() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string command = "timeout -k 10 300 " + quote(TESSARAN_OFXHOST) + " render " + quote(full_bundle_path()) +
                        " --input " + quote((work_folder() / input).string()) + " --output " +
                        quote((folder / "f_%d.tif").string()) + " --frames " + std::to_string(first) + "-" +
                        std::to_string(last) + " " + extra;
  for (const auto& set : sets) command += " --set " + quote(set);
  command += " 2>" + quote((folder / "stderr.txt").string());
  HostRun run;
  std::string output;
  run.status = run_command(command, &output);
  run.summary = nlohmann::json::parse(output, nullptr, false);
  for (int f = first; f <= last; ++f) {
    const fs::path file = folder / ("f_" + std::to_string(f) + ".tif");
    run.frames.push_back(fs::exists(file) ? ofxhost::read_image(file.string()) : FloatImage());
  }
  return run;
}

bool same_pixels(const FloatImage& a, const FloatImage& b) {
  return a.width == b.width && a.height == b.height && !a.pixels.empty() && a.pixels == b.pixels;
}

// Correlation of (frame - reference) between two frames on the green channel: the grain
// patterns' likeness.
double grain_correlation(const FloatImage& a, const FloatImage& b, const FloatImage& still) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const std::size_t n = static_cast<std::size_t>(still.width) * still.height;
  for (std::size_t i = 0; i < n; ++i) {
    const double da = a.pixels[i * 4 + 1] - still.pixels[i * 4 + 1];
    const double db = b.pixels[i * 4 + 1] - still.pixels[i * 4 + 1];
    sa += da, sb += db, saa += da * da, sbb += db * db, sab += da * db;
  }
  const double ma = sa / n, mb = sb / n;
  const double cov = sab / n - ma * mb, va = saa / n - ma * ma, vb = sbb / n - mb * mb;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 1.0;
}

// The shift (x, y, in pixels) that takes frame a to frame b, by least squares on the
// gradients of a inside a margin that the weave's zoom and shift never reach.
std::pair<double, double> shift_between(const FloatImage& a, const FloatImage& b) {
  double gxx = 0, gxy = 0, gyy = 0, bx = 0, by = 0;
  for (int y = 8; y < a.height - 8; ++y)
    for (int x = 8; x < a.width - 8; ++x) {
      const double ix = 0.5 * (a.pixel(x + 1, y)[1] - a.pixel(x - 1, y)[1]);
      const double iy = 0.5 * (a.pixel(x, y + 1)[1] - a.pixel(x, y - 1)[1]);
      const double it = b.pixel(x, y)[1] - a.pixel(x, y)[1];
      gxx += ix * ix, gxy += ix * iy, gyy += iy * iy, bx -= ix * it, by -= iy * it;
    }
  const double det = gxx * gyy - gxy * gxy;
  return {(gyy * bx - gxy * by) / det, (gxx * by - gxy * bx) / det};
}

struct WeaveSteps {
  double mean_step = 0;     // mean distance between consecutive frames
  double mean_spread = 0;   // mean distance between frames six apart
};

WeaveSteps weave_steps(const std::vector<FloatImage>& frames) {
  WeaveSteps w;
  int steps = 0, spreads = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const auto [dx, dy] = shift_between(frames[i - 1], frames[i]);
    w.mean_step += std::hypot(dx, dy), ++steps;
    if (i >= 6) {
      const auto [sx, sy] = shift_between(frames[i - 6], frames[i]);
      w.mean_spread += std::hypot(sx, sy), ++spreads;
    }
  }
  w.mean_step /= steps;
  w.mean_spread /= spreads;
  return w;
}

const std::string kSmallGrain = "grainProfileSelector=Super 8 Negative ISO 200";
// The scan grain works at the frame's own size; the generator is a setting of the custom page.
const std::vector<std::string> kScanGrain = {"grainEnabled=true", "grainProfileSelector=Custom",
                                             "grainTypeGenerator=Noise"};
// Enough patches that a small frame shows damage in every frame, whatever the jitter leaves.
const std::vector<std::string> kDamage = {"filmDamageEnabled=true", "filmDamageGlobalPresetSelector=Custom",
                                          "filmDamageGroupDust_amount=80", "filmDamageGroupHairs_amount=40",
                                          "filmDamageGroupScratches_amount=20"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<std::string> sets;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"grain", {"grainEnabled=true", kSmallGrain}},
      {"scan_grain", kScanGrain},
      {"film_breath", {"grainEnabled=false", "filmBreathEnabled=true"}},
      {"gate_weave", {"grainEnabled=false", "gateWeaveEnabled=true"}},
      {"film_damage", joined({"grainEnabled=false"}, kDamage)},
      {"changing_gate", {"grainEnabled=false", "overscanEnabled=true", "overscanGateChangingOn=false"}},
      // The stages whose working memory is lent from one frame to the next (the weave makes the
      // frames differ).
      {"glows_and_defringe", {"grainEnabled=false", "gateWeaveEnabled=true", "inputEnabled=true",
                              "halationEnabled=true", "bloomCorrectionEnabled=true"}},
      {"all_together", joined({"grainEnabled=true", kSmallGrain, "filmBreathEnabled=true", "gateWeaveEnabled=true",
                               "overscanEnabled=true", "overscanGateChangingOn=false"},
                              kDamage)},
  };
  return table;
}

TEST(FrameTime, ShuffledRangesOnSeveralThreadsGiveTheSequentialFramesBitForBit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const HostRun sequential = host_run(std::string(c.name) + "_seq", c.sets, 0, 5, "--threads 1");
    const HostRun shuffled = host_run(std::string(c.name) + "_shuf", c.sets, 0, 5, "--shuffle --threads 3");
    ASSERT_EQ(sequential.status, 0) << sequential.summary.dump();
    ASSERT_EQ(shuffled.status, 0) << shuffled.summary.dump();
    // The effect really is in the frames: the still input is not frame-varying, so a frame
    // that did not change with time would have been reused by the host.
    EXPECT_EQ(sequential.summary["render_actions"], 6);
    for (std::size_t f = 0; f < sequential.frames.size(); ++f) {
      EXPECT_TRUE(same_pixels(sequential.frames[f], shuffled.frames[f])) << "frame " << f;
      if (f > 0)
        EXPECT_GT(max_colour_difference(sequential.frames[f], sequential.frames[f - 1]), 1e-5f) << "frame " << f;
    }
  }
}

TEST(FrameTime, AFrameAloneANewInstancePerFrameAndAReopenedProjectGiveTheRangesFrames) {
  const Case& all = cases().back();
  const HostRun range = host_run("range", all.sets, 0, 7, "--threads 1");
  ASSERT_EQ(range.status, 0) << range.summary.dump();

  // Frame 5 rendered alone in a new process (a farm node, a re-render after an edit).
  const HostRun alone = host_run("alone", all.sets, 5, 5, "");
  ASSERT_EQ(alone.status, 0);
  EXPECT_TRUE(same_pixels(alone.frames[0], range.frames[5]));

  // A host that makes a new instance for every frame, on worker threads.
  const HostRun per_frame = host_run("per_frame", all.sets, 0, 7, "--instance-per-frame --shuffle --threads 3");
  ASSERT_EQ(per_frame.status, 0) << per_frame.summary.dump();
  for (std::size_t f = 0; f < range.frames.size(); ++f)
    EXPECT_TRUE(same_pixels(per_frame.frames[f], range.frames[f])) << "frame " << f;

  // A project reopened: the seed parameter restored explicitly, here with its default value,
  // and a project whose seed was changed, in two processes.
  std::vector<std::string> restored = all.sets;
  restored.push_back("seed=1");
  const HostRun reopened = host_run("reopened", restored, 2, 3, "");
  ASSERT_EQ(reopened.status, 0);
  EXPECT_TRUE(same_pixels(reopened.frames[0], range.frames[2]));
  EXPECT_TRUE(same_pixels(reopened.frames[1], range.frames[3]));
  std::vector<std::string> changed = all.sets;
  changed.push_back("seed=4711");
  const HostRun first = host_run("seed_a", changed, 2, 3, "");
  const HostRun second = host_run("seed_b", changed, 2, 3, "--shuffle --threads 2");
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  EXPECT_TRUE(same_pixels(first.frames[0], second.frames[0]));
  EXPECT_TRUE(same_pixels(first.frames[1], second.frames[1]));
  EXPECT_FALSE(same_pixels(first.frames[0], range.frames[2]));
}

TEST(FrameTime, GrainIsNewEveryFrameAndUnrelatedBetweenSeeds) {
  // The grain of a frame over a flat grey is the frame minus the same frame without grain
  // (the rest of the chain is the same in both, and a flat tone leaves no pattern of its own).
  const HostRun plain = host_run("grain_off", {"grainEnabled=false"}, 4, 4, "", "grey.tif");
  ASSERT_EQ(plain.status, 0);
  const FloatImage& reference = plain.frames[0];
  struct Generator {
    const char* name;
    std::vector<std::string> sets;
  };
  for (const Generator& g : {Generator{"film", {"grainEnabled=true", kSmallGrain}}, Generator{"scan", kScanGrain}}) {
    SCOPED_TRACE(g.name);
    const HostRun one = host_run(std::string("grain_seed1_") + g.name, g.sets, 4, 5, "", "grey.tif");
    const HostRun two =
        host_run(std::string("grain_seed2_") + g.name, joined(g.sets, {"seed=2"}), 4, 5, "", "grey.tif");
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(two.status, 0);
    const double consecutive = grain_correlation(one.frames[0], one.frames[1], reference);
    const double seeds = grain_correlation(one.frames[0], two.frames[0], reference);
    const double itself = grain_correlation(one.frames[0], one.frames[0], reference);
    std::printf("[ figures  ] %s grain correlation: frames 4 and 5 %.4f, seeds 1 and 2 at frame 4 %.4f\n", g.name,
                consecutive, seeds);
    EXPECT_NEAR(itself, 1.0, 1e-9);
    EXPECT_GT(difference_stats(one.frames[0], reference, 1).stddev, 1e-3);
    EXPECT_LT(std::fabs(consecutive), 0.05);
    EXPECT_LT(std::fabs(seeds), 0.05);
  }
}

TEST(FrameTime, TheWeaveMovesSmoothlyAndItsStepsAreTheSameInAShuffledRun) {
  const std::vector<std::string> weave = {"grainEnabled=false", "gateWeaveEnabled=true"};
  const HostRun sequential = host_run("weave_seq", weave, 0, 23, "--threads 1");
  const HostRun shuffled = host_run("weave_shuf", weave, 0, 23, "--shuffle --threads 4");
  const HostRun per_frame = host_run("weave_per_frame", weave, 0, 23, "--instance-per-frame --shuffle --threads 4");
  ASSERT_EQ(sequential.status, 0);
  ASSERT_EQ(shuffled.status, 0);
  ASSERT_EQ(per_frame.status, 0);
  const WeaveSteps s = weave_steps(sequential.frames);
  const WeaveSteps r = weave_steps(shuffled.frames);
  const WeaveSteps p = weave_steps(per_frame.frames);
  std::printf("[ figures  ] weave, mean step between consecutive frames (px): sequential %.5f, shuffled %.5f, "
              "instance per frame %.5f; mean distance six frames apart %.5f\n",
              s.mean_step, r.mean_step, p.mean_step, s.mean_spread);
  EXPECT_EQ(s.mean_step, r.mean_step);
  EXPECT_EQ(s.mean_step, p.mean_step);
  // It moves, and smoothly: consecutive frames lie much closer than frames six apart (keys
  // every three frames, straight lines between them).
  EXPECT_GT(s.mean_step, 0.002);
  EXPECT_LT(s.mean_step, 0.6 * s.mean_spread);
  // No frame sits exactly where the frame before it was.
  for (std::size_t f = 1; f < sequential.frames.size(); ++f)
    EXPECT_FALSE(same_pixels(sequential.frames[f], sequential.frames[f - 1])) << f;

  // Film breath moves too: the mean level changes from frame to frame.
  const HostRun breath = host_run("breath_seq", {"grainEnabled=false", "filmBreathEnabled=true"}, 0, 5, "--threads 1");
  ASSERT_EQ(breath.status, 0);
  for (std::size_t f = 1; f < breath.frames.size(); ++f)
    EXPECT_NE(difference_stats(breath.frames[f], breath.frames[f - 1], 1).mean, 0.0) << f;
}

// Whether the output changes over a still follows what really changes: with "Static Gate" the
// gate and its perforation strips hold still (the effect may say it is constant); without it
// they change every frame and the effect says so.
TEST(FrameTime, AStaticGateHoldsItsStripsStillAndTheEffectSaysWhatVaries) {
  ofxhost::InstanceOptions moving;
  moving.source_frame_varying = true;  // no reused frames: every render reaches the plug-in
  const FloatImage still = still_frame(kWidth, kHeight);
  for (const bool static_gate : {true, false}) {
    SCOPED_TRACE(static_gate);
    ofxhost::Instance instance(plugin_at(full_bundle_path()), kOfxImageEffectContextFilter, moving);
    ASSERT_EQ(instance.status(), kOfxStatOK);
    ASSERT_EQ(instance.set_param("grainEnabled", "false"), kOfxStatOK);
    ASSERT_EQ(instance.set_param("overscanEnabled", "true"), kOfxStatOK);
    ASSERT_EQ(instance.set_param("overscanGateChangingOn", static_gate ? "true" : "false"), kOfxStatOK);
    EXPECT_EQ(instance.output_frame_varying(), !static_gate);
    std::vector<FloatImage> frames;
    for (const double t : {0.0, 1.0, 7.0}) {
      ofxhost::RenderOptions options;
      options.time = t;
      const Rendered r = render(instance, still, false, options);
      ASSERT_EQ(r.status, kOfxStatOK);
      frames.push_back(r.image);
    }
    EXPECT_EQ(same_pixels(frames[0], frames[1]), static_gate);
    EXPECT_EQ(same_pixels(frames[0], frames[2]), static_gate);
  }
}

}  // namespace
}  // namespace render_test
