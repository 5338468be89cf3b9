// The film-damage stage on PoCL: what it draws (counts, passes, size classes, frozen patches)
// read back from the records it uploaded, and the drawn frames against a host reference of the
// patch formula applied to those records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>

#include "framework/FilmDamage.h"
#include "framework/assets/DamageTextures.h"
#include "framework/assets/PatchRepository.h"
#include "framework/processor/Base.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using states::PatchState;
using test::gpu_queue;

std::vector<std::uint8_t> png(const cv::Mat& grey) {
  cv::Mat rgb;
  cv::merge(std::vector<cv::Mat>{grey, grey, grey}, rgb);
  std::vector<std::uint8_t> bytes;
  cv::imencode(".png", rgb, bytes);
  return bytes;
}

// A patch of one grey level.
cv::Mat flat_patch(int width, int height, int level) { return cv::Mat(height, width, CV_8U, cv::Scalar(level)); }

// A patch whose every texel differs: a bright disc with a ramp inside, so a misplaced,
// mirrored or mis-scaled read shows.
cv::Mat pattern_patch(int width, int height) {
  cv::Mat m(height, width, CV_8U, cv::Scalar(0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5) / width - 0.5, dy = (y + 0.5) / height - 0.5;
      if (dx * dx + dy * dy < 0.2) m.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(60 + (x * 7 + y * 3) % 190);
    }
  return m;
}

std::shared_ptr<const PatchBundle> bundle_of(const PatchState& state, const std::vector<cv::Mat>& patches) {
  auto table = std::make_shared<DamageTextureTable>();
  for (const auto& p : patches) table->push_back(png(p));
  return std::make_shared<const PatchBundle>(state, table, std::vector<std::int32_t>{0, 1});
}

// A kind that draws `amount` patches exactly as given: no random scale, warp or angle, full
// opacity, no tint.
PatchState plain_kind(const char* id, float amount) {
  PatchState k;
  k.id = id;
  k.name = id;
  k.amount.value = amount;
  k.vary_scale_x = k.vary_scale_y = k.vary_warp = k.vary_angle = false;
  k.chromaticity.value = 0.0f;
  k.size_balance.value = 100.0f;
  return k;
}

struct Texel {
  float r, g, b, a;
};

// The patch formula on the host, for one record, over a whole frame (RGBA floats, w x h).
void reference_patch(std::vector<float>& frame, int w, int h, const cv::Mat& patch, const patch_params_t& p) {
  const int sx = patch.cols, sy = patch.rows;
  const float s = p.viewport_scale;
  const int bx = static_cast<int>(std::ceil(sx * s * 2.0f)), by = static_cast<int>(std::ceil(sy * s * 2.0f));
  const int cx = static_cast<int>(p.position[0] * w - std::ceil(sx * 0.5f * s));
  const int cy = static_cast<int>(p.position[1] * h - std::ceil(sy * 0.5f * s));
  const int tx = static_cast<int>(p.position[0] * w - static_cast<float>(sx / 2));
  const int ty = static_cast<int>(p.position[1] * h - static_cast<float>(sy / 2));
  const auto texel = [&](int x, int y) { return patch.at<std::uint8_t>(y, x) / 256.0f; };
  for (int gy = 0; gy < h; ++gy)
    for (int gx = 0; gx < w; ++gx) {
      if (gx < cx - bx || gx > cx + bx || gy < cy - by || gy > cy + by) continue;
      int qx = gx - tx, qy = gy - ty;
      if (p.flip_horizontal) qx = sx - 1 - qx;
      if (p.flip_vertical) qy = sy - 1 - qy;
      float v = 0.0f;
      if (p.scale[0] > 0 && p.scale[1] > 0) {
        const float aspect = (sx * p.scale[0]) / (sy * p.scale[1]);
        float ux = static_cast<float>(qx) / sx - 0.5f, uy = (static_cast<float>(qy) / sy - 0.5f) / aspect;
        const float c = std::cos(p.angle), sn = std::sin(p.angle);
        const float rx = (c * ux + sn * uy) / p.scale[0], ry = (-sn * ux + c * uy) / p.scale[1];
        ux = rx + 0.5f;
        uy = ry * aspect + 0.5f;
        const float wx = ux, wy = 1.0f - uy;
        const float* m = p.warp;
        const float d = m[2] * wx + m[5] * wy + m[8];
        const float fx = (m[0] * wx + m[3] * wy + m[6]) / d * sx;
        const float fy = (1.0f - (m[1] * wx + m[4] * wy + m[7]) / d) * sy;
        const int px = static_cast<int>(fx), py = static_cast<int>(fy);
        if (px >= 0 && py >= 0 && px < sx && py < sy) v = texel(px, py);
      }
      float* c = &frame[(static_cast<std::size_t>(gy) * w + gx) * 4];
      const float o = v;  // grey: the luminance is the level itself
      const float a = p.opacity * (p.inverse ? 0.99f * o * o : 1.0f);
      const float vr = v * std::sqrt(a * o * o * o * o), vg = v * std::sqrt(a * std::pow(o, 1.8f));
      const float t[3] = {v + (vr - v) * p.chromaticity, v + (vg - v) * p.chromaticity, v};
      for (int i = 0; i < 3; ++i) {
        const float laid = std::clamp(p.inverse ? c[i] - t[i] : c[i] + t[i], 0.0f, 1.0f);
        c[i] = c[i] + (laid - c[i]) * o * p.opacity;
      }
    }
}

struct KindRun {
  std::vector<float> out;
  std::shared_ptr<const impl::PatchKernelImpl> drawn;
};

KindRun run_kind(const PatchState& kind, std::shared_ptr<const PatchBundle> bundle, const std::vector<float>& frame, int w,
             int h, PatchKernelOptions options = {false, false, nullptr}) {
  auto source = test::make_texture(frame, w, h);
  auto destination = test::make_empty(w, h);
  PatchKernel patches(gpu_queue(), kind, std::move(bundle), options, source, destination);
  patches.process();
  return {test::read_pixels(destination), patches.drawn()};
}

std::vector<float> flat_frame(int w, int h, float level, float alpha = 1.0f) {
  std::vector<float> f(static_cast<std::size_t>(w) * h * 4, level);
  for (std::size_t i = 3; i < f.size(); i += 4) f[i] = alpha;
  return f;
}

TEST(FilmDamage, FourteenPatchesRunAsThreePassesAndMatchTheHostFormula) {
  // Random scale, warp, angle, flips and polarity, two patch shapes: every field of the record
  // and every pass must reach the kernels as the host drew them.
  PatchState kind = plain_kind("test_reference", 14.0f);
  kind.vary_scale_x = kind.vary_scale_y = kind.vary_warp = kind.vary_angle = true;
  kind.chromaticity.value = 70.0f;
  kind.negative_balance.value = 40.0f;
  kind.scale.value = 100.0f;
  const std::vector<cv::Mat> patches = {pattern_patch(64, 64), pattern_patch(48, 96)};
  const int w = 960, h = 256;
  const auto frame = test::random_frame(w, h, 11, 0.1f, 0.9f);
  const KindRun run = run_kind(kind, bundle_of(kind, patches), frame, w, h);

  ASSERT_EQ(run.drawn->passes, (std::vector<std::string>{"kernel_tessaran_patch06_overlay",
                                                          "kernel_tessaran_patch06_overlay",
                                                          "kernel_tessaran_patch02_overlay"}));
  ASSERT_EQ(run.drawn->records.size(), 14u);
  ASSERT_FALSE(run.drawn->chosen.empty());
  // 40 % of 14 is 5: four negative patches, the rest positive.
  int negatives = 0;
  for (const auto& r : run.drawn->records) negatives += r.inverse;
  EXPECT_EQ(negatives, 4);

  std::vector<float> expected = frame;
  for (std::size_t slot = 0; slot < run.drawn->records.size(); ++slot) {
    const auto& image = run.drawn->chosen[slot % run.drawn->chosen.size()];
    const cv::Mat& patch = image->width == 64 ? patches[0] : patches[1];
    reference_patch(expected, w, h, patch, run.drawn->records[slot]);
  }
  // The device's sin, cos and division differ from the host's in the last bits, which moves a
  // patch texel across a truncation boundary here and there: a few texels may differ by one
  // patch step, the rest agree to float rounding.
  std::size_t off = 0, changed = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(run.out[i], frame[i]) << "alpha at " << i / 4;
      continue;
    }
    if (std::fabs(expected[i] - frame[i]) > 1e-6f) ++changed;
    if (std::fabs(run.out[i] - expected[i]) > 1e-4f) ++off;
  }
  EXPECT_GT(changed, 2000u);
  EXPECT_LT(off, changed / 200) << off << " of " << changed;
}

TEST(FilmDamage, APassRunsOnEveryTexelItsPatchesCanChange) {
  // Every texel the host formula lights with a white patch lies inside the footprint that
  // decides which tiles a pass runs on; random records of every shape, turn, warp and flip.
  std::mt19937_64 engine(7);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
  const int w = 400, h = 300;
  const cv::Mat white = flat_patch(32, 48, 255);
  int lit_records = 0;
  for (int n = 0; n < 400; ++n) {
    patch_params_t p;
    p.position[0] = uniform(-0.1f, 1.1f);
    p.position[1] = uniform(-0.1f, 1.1f);
    p.viewport_scale = uniform(0.3f, 2.0f);
    p.scale[0] = p.viewport_scale * uniform(0.1f, 2.0f);
    p.scale[1] = p.viewport_scale * uniform(0.1f, 2.0f);
    p.angle = std::normal_distribution<float>(0.0f, 1.0f)(engine);
    std::normal_distribution<float> offset(-0.2f, 0.2f);
    const cv::Point2f from[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    cv::Point2f to[4];
    for (auto& t : to) t = {offset(engine), offset(engine)};
    to[0] = {to[0].x, 1 - to[0].y};
    to[1] = {1 - to[1].x, 1 - to[1].y};
    to[2] = {1 - to[2].x, to[2].y};
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) p.warp[r + 3 * c] = static_cast<float>(m.at<double>(r, c));
    p.flip_horizontal = n % 2;
    p.flip_vertical = (n / 2) % 2;
    p.opacity = 1.0f;
    std::vector<float> frame = flat_frame(w, h, 0.0f);
    reference_patch(frame, w, h, white, p);
    const TexelBox box = patch_footprint(p, 32, 48, w, h);
    bool lit = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (frame[(static_cast<std::size_t>(y) * w + x) * 4] == 0.0f) continue;
        lit = true;
        ASSERT_TRUE(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1)
            << "record " << n << ": " << x << "," << y << " outside " << box.x0 << ".." << box.x1 << " x "
            << box.y0 << ".." << box.y1;
      }
    lit_records += lit;
  }
  EXPECT_GT(lit_records, 200);
}

TEST(FilmDamage, AmountZeroOrSwitchedOffGivesAnExactCopy) {
  const int w = 64, h = 48;
  const auto frame = test::random_frame(w, h, 3, -0.2f, 1.5f);
  const struct {
    const char* what;
    void (*change)(State&);
  } cases[] = {
      {"every amount 0",
       [](State& s) {
         for (auto kind : s.film_damage.get_damage_types()) {
           kind.amount.value = 0.0f;
           s.film_damage.set_damage_type(kind);
         }
       }},
      {"amount factor 0", [](State& s) {
         for (auto kind : s.film_damage.get_damage_types()) {
           kind.amount_factor = 0.0f;
           s.film_damage.set_damage_type(kind);
         }
       }},
      {"stage off", [](State& s) { s.film_damage.enabled = false; }},
      {"every kind off",
       [](State& s) {
         for (auto kind : s.film_damage.get_damage_types()) {
           kind.enabled = false;
           s.film_damage.set_damage_type(kind);
         }
       }},
      {"no kinds", [](State& s) { s.film_damage.damage_types.clear(); }},
      {"unknown kinds only",
       [](State& s) {
         PatchState mud;
         mud.id = "mud";
         s.film_damage.damage_types = {mud};
       }},
  };
  for (const auto& c : cases) {
    State state;
    state.film_damage.enabled = true;
    state.film_damage.amount_jitter = false;
    c.change(state);
    auto source = test::make_texture(frame, w, h);
    auto destination = test::make_empty(w, h);
    FilmDamageKernel stage(gpu_queue(), state);
    stage.process(source, destination);
    EXPECT_EQ(test::read_pixels(destination), frame) << c.what;
  }
}

TEST(FilmDamage, JitteredCountsStayWithinTenBelowTheAmount) {
  PatchState kind = plain_kind("test_jitter", 12.0f);
  const auto bundle = bundle_of(kind, {flat_patch(8, 8, 200), flat_patch(16, 16, 200)});
  std::set<std::size_t> seen;
  for (int frame = 0; frame < 120; ++frame) {
    const KindRun run =
        run_kind(kind, bundle, flat_frame(16, 16, 0.5f), 16, 16, {true, false, nullptr, 1, static_cast<double>(frame)});
    const std::size_t drawn = run.drawn->records.size();
    ASSERT_GE(drawn, 2u);
    ASSERT_LE(drawn, 12u);
    ASSERT_LE(run.drawn->chosen.size(), 12u);
    seen.insert(drawn);
  }
  // Eleven possible counts, uniformly drawn: 120 frames meet most of them.
  EXPECT_GE(seen.size(), 8u);
  EXPECT_TRUE(seen.count(2) || seen.count(3));
  EXPECT_TRUE(seen.count(12) || seen.count(11));
}

TEST(FilmDamage, SizeBalanceZeroUsesOnlyTheSmallestSizeClass) {
  const auto& repository = patch_repo_instance();
  PatchState probe;
  probe.id = "dust";
  const auto dust = repository.get(patch_repo::kind_key(probe));
  ASSERT_NE(dust, nullptr);
  for (const float balance : {0.0f, 100.0f}) {
    PatchState kind = dust->state();
    kind.amount.value = 40.0f;
    kind.size_balance.value = balance;
    const KindRun run = run_kind(kind, dust, flat_frame(32, 32, 0.2f), 32, 32);
    std::set<std::uint64_t> areas;
    for (const auto& image : run.drawn->chosen) areas.insert(image->width * image->height);
    if (balance == 0.0f) {
      EXPECT_EQ(run.drawn->chosen.size(), 40u);
      EXPECT_EQ(areas, (std::set<std::uint64_t>{256}));
    } else {
      // Evenly over all four classes: ten of each.
      EXPECT_EQ(areas, (std::set<std::uint64_t>{256, 1024, 4096, 16384}));
      for (std::uint64_t area : areas) {
        EXPECT_EQ(std::count_if(run.drawn->chosen.begin(), run.drawn->chosen.end(),
                                [&](const auto& i) { return i->width * i->height == area; }),
                  10);
      }
    }
  }
}

TEST(FilmDamage, AWhitePatchIsDrawnCentredAtFullSizeOn3840AndHalfSizeOn1920) {
  PatchState kind = plain_kind("test_white16", 1.0f);
  const auto bundle = bundle_of(kind, {flat_patch(16, 16, 255)});
  for (const int w : {3840, 1920}) {
    const int h = 48;
    const KindRun run = run_kind(kind, bundle, flat_frame(w, h, 0.0f), w, h);
    ASSERT_EQ(run.drawn->records.size(), 1u);
    const patch_params_t& p = run.drawn->records[0];
    EXPECT_FLOAT_EQ(p.viewport_scale, w / 3840.0f);
    // The lit square: 16 texels from the top-left corner at full size, the middle 8 of them at
    // half size; clipped by the frame's edges.
    const int side = w == 3840 ? 16 : 8;
    const int x0 = static_cast<int>(p.position[0] * w - 8.0f) + (16 - side) / 2;
    const int y0 = static_cast<int>(p.position[1] * h - 8.0f) + (16 - side) / 2;
    const float white = 255.0f / 256.0f;
    const float lit = white * white * p.opacity;  // weight = luminance x opacity over black
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
        const float* c = &run.out[(static_cast<std::size_t>(y) * w + x) * 4];
        ASSERT_NEAR(c[0], inside ? lit : 0.0f, 1e-6f) << w << ": " << x << "," << y;
        ASSERT_NEAR(c[1], inside ? lit : 0.0f, 1e-6f);
        ASSERT_NEAR(c[2], inside ? lit : 0.0f, 1e-6f);
        ASSERT_EQ(c[3], 1.0f);
      }
  }
}

TEST(FilmDamage, PatchesChangeColourOnlyWhateverTheirPolarity) {
  PatchState kind = plain_kind("test_polarity", 6.0f);
  const auto bundle = bundle_of(kind, {flat_patch(32, 32, 230)});
  for (const float negative : {0.0f, 100.0f}) {
    kind.negative_balance.value = negative;
    for (const float alpha : {1.0f, 0.25f}) {
      const auto frame = flat_frame(96, 96, 0.5f, alpha);
      const KindRun run = run_kind(kind, bundle, frame, 96, 96);
      int darker = 0, lighter = 0;
      for (std::size_t i = 0; i < run.out.size(); i += 4) {
        ASSERT_EQ(run.out[i + 3], alpha) << "negative " << negative << " texel " << i / 4;
        darker += run.out[i] < 0.5f - 1e-3f;
        lighter += run.out[i] > 0.5f + 1e-3f;
      }
      // All six negative but one (a counter of n leaves one patch positive).
      EXPECT_GT(negative > 0 ? darker : lighter, 0) << negative;
      if (negative == 0.0f) {
        EXPECT_EQ(darker, 0);
      }
    }
  }
}

TEST(FilmDamage, FreezeKeepsEveryPatchInPlaceAndNoSlotRepeatsAnother) {
  // Four patches over two size classes: the split gives three images for four slots, so slot 3
  // reuses an image; it must still be a patch of its own.
  PatchState kind = plain_kind("test_freeze", 4.0f);
  kind.size_balance.value = 50.0f;
  kind.scale.value = 37.0f;  // settings no other test freezes with
  kind.vary_scale_x = kind.vary_scale_y = true;
  const auto bundle = bundle_of(kind, {pattern_patch(16, 16), pattern_patch(32, 32)});
  const auto frame = test::random_frame(128, 96, 5, 0.2f, 0.8f);
  std::vector<KindRun> runs;
  // Frozen: frames far apart show the same patches.
  for (int f = 0; f < 3; ++f)
    runs.push_back(run_kind(kind, bundle, frame, 128, 96, {true, true, nullptr, 3, 10.0 * f}));
  ASSERT_EQ(runs[0].drawn->records.size(), 4u);
  EXPECT_LT(runs[0].drawn->chosen.size(), 4u);
  std::set<std::pair<float, float>> places;
  for (const auto& r : runs[0].drawn->records) places.insert({r.position[0], r.position[1]});
  EXPECT_EQ(places.size(), 4u);
  for (int f = 1; f < 3; ++f) {
    EXPECT_EQ(runs[f].drawn->records, runs[0].drawn->records);
    EXPECT_EQ(runs[f].drawn->chosen, runs[0].drawn->chosen);
    EXPECT_EQ(runs[f].out, runs[0].out);
  }
  // Opacity follows the setting while frozen; a new scale setting gives new choices.
  kind.opacity.value = 50.0f;
  const KindRun dimmer = run_kind(kind, bundle, frame, 128, 96, {true, true, nullptr, 3, 50.0});
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dimmer.drawn->records[i].position[0], runs[0].drawn->records[i].position[0]);
    EXPECT_FLOAT_EQ(dimmer.drawn->records[i].opacity, 0.5f);
  }
  kind.scale.value = 38.0f;
  const KindRun rescaled = run_kind(kind, bundle, frame, 128, 96, {true, true, nullptr, 3, 50.0});
  EXPECT_NE(rescaled.drawn->records[0].position[0], runs[0].drawn->records[0].position[0]);
}

TEST(FilmDamage, UnfrozenFramesDrawNewPatchesAndARenderedFrameDrawsTheSameAgain) {
  // Every choice is a hash of the seed, the frame and the slot: frame 7 rendered twice (in any
  // order, by any instance) is one frame; frame 8 and another seed are others.
  PatchState kind = plain_kind("test_unfrozen", 3.0f);
  kind.vary_scale_x = kind.vary_warp = kind.vary_angle = true;
  const auto bundle = bundle_of(kind, {pattern_patch(16, 16), pattern_patch(32, 32)});
  const auto frame = flat_frame(64, 64, 0.3f);
  const auto at = [&](double time, std::int32_t seed) {
    return run_kind(kind, bundle, frame, 64, 64, {true, false, nullptr, seed, time});
  };
  const KindRun a = at(7.0, 5), b = at(8.0, 5), again = at(7.0, 5), other = at(7.0, 6);
  EXPECT_NE(a.drawn->records[0].position[0], b.drawn->records[0].position[0]);
  EXPECT_NE(a.drawn->records[0].position[0], other.drawn->records[0].position[0]);
  EXPECT_EQ(again.drawn->records, a.drawn->records);
  EXPECT_EQ(again.drawn->chosen, a.drawn->chosen);
  EXPECT_EQ(again.out, a.out);
}

TEST(FilmDamage, TheOverscanMaskKeepsDamageOffTheGate) {
  // Only the left half of the picture shows; the built-in kinds may draw anywhere.
  const int w = 1024, h = 256;
  std::vector<float> mask(static_cast<std::size_t>(w) * h * 4, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) std::fill_n(&mask[(static_cast<std::size_t>(y) * w + x) * 4], 4, 1.0f);
  State state;
  state.film_damage.enabled = true;
  state.film_damage.amount_jitter = false;
  for (auto kind : state.film_damage.get_damage_types()) {
    kind.amount.value = 60.0f;
    state.film_damage.set_damage_type(kind);
  }
  const auto frame = flat_frame(w, h, 0.4f);
  auto destination = test::make_empty(w, h);
  FilmDamageKernel stage(gpu_queue(), state);
  stage.set_overscan_mask(test::make_texture(mask, w, h));
  stage.process(test::make_texture(frame, w, h), destination);
  const auto out = test::read_pixels(destination);
  ASSERT_EQ(stage.last_run().size(), 3u);
  int left = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* c = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      if (x >= w / 2) {
        ASSERT_EQ(c[0], 0.4f) << x << "," << y;
      }
      if (x < w / 2 && std::fabs(c[0] - 0.4f) > 1e-4f) ++left;
    }
  EXPECT_GT(left, 100);
}

TEST(FilmDamage, TheFilmChainRunsTheStageOnlyWhileItIsSwitchedOn) {
  const int w = 1280, h = 720;
  const auto frame = flat_frame(w, h, 0.35f);
  State state = test::unavailable_state();
  state.film_damage.available = true;
  state.film_damage.amount_jitter = false;
  for (const bool on : {false, true}) {
    state.film_damage.enabled = on;
    processor::Film film(gpu_queue(), state);
    ASSERT_EQ(film.base->size(), 1u);
    ASSERT_NE(film.base->film_damage, nullptr);
    auto destination = test::make_empty(w, h);
    film.process(test::make_texture(frame, w, h), destination, false);
    const auto out = test::read_pixels(destination);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) changed += out[i] != frame[i];
    if (on) {
      EXPECT_GT(changed, 0u);
    } else {
      EXPECT_EQ(out, frame);
    }
  }
}

// One embedded patch image drawn through the kernel on a black frame, shrunk by `shrink` as the
// stage shrinks it on a 1080p frame: upright, unwarped, full opacity, no tint. Without random
// scales a patch is shrunk by the frame's width over the reference width (3840) alone, so a
// frame 0.2 x 3840 wide shrinks it as a 1920-wide frame does with the smallest random scale
// (0.4 of the default). Returns the texels lifted by more than `visible` (the weight is the
// luminance squared over black), or an empty mask when every try put the patch partly off the
// frame.
cv::Mat drawn_marks(const std::vector<std::uint8_t>& image, float shrink, float visible) {
  const int w = static_cast<int>(std::lround(shrink * 3840.0f)), h = std::min(w, 432);
  const PatchState kind = plain_kind("test_embedded", 1.0f);
  auto table = std::make_shared<DamageTextureTable>(DamageTextureTable{image});
  const auto bundle = std::make_shared<const PatchBundle>(kind, table, std::vector<std::int32_t>{0, 1});
  const auto black = flat_frame(w, h, 0.0f);
  for (int attempt = 0; attempt < 12; ++attempt) {
    const KindRun run = run_kind(kind, bundle, black, w, h);
    cv::Mat lit(h, w, CV_8U, cv::Scalar(0));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        lit.at<std::uint8_t>(y, x) = run.out[(static_cast<std::size_t>(y) * w + x) * 4 + 1] > visible ? 255 : 0;
    // A patch cut by the frame's edge would not show all of its mark.
    const bool cut = cv::countNonZero(lit.row(0)) + cv::countNonZero(lit.row(h - 1)) +
                         cv::countNonZero(lit.col(0)) + cv::countNonZero(lit.col(w - 1)) > 0;
    if (!cut) return lit;
  }
  return {};
}

int eight_connected_runs(const cv::Mat& lit) {
  cv::Mat labels;
  return cv::connectedComponents(lit, labels, 8) - 1;  // label 0 is the ground
}

// Longest side of the box around the patch texels brighter than `level` (0..255).
int lit_extent(const std::vector<std::uint8_t>& image, int level) {
  const cv::Mat grey = cv::imdecode(image, cv::IMREAD_GRAYSCALE);
  std::vector<cv::Point> points;
  cv::findNonZero(grey > level, points);
  if (points.empty()) return 0;
  const cv::Rect box = cv::boundingRect(points);
  return std::max(box.width, box.height);
}

// Hairs and scratches drawn at the smallest size the stage gives them on a 1080p frame with the
// default settings (hairs and dust 0.2 of their size, scratches, whose scale is a fifth of the
// others', 0.04) stay one unbroken line along their whole length; dust specks stay visible and
// come in several sizes. A mark counts where it lifts black by more than 0.02, about five steps
// of an 8-bit picture.
TEST(FilmDamage, EmbeddedMarksStayWholeWhenShrunkForA1080pFrame) {
  constexpr float kVisible = 0.02f;
  // Patch texel level whose weight (luminance squared) is just visible.
  const int level = static_cast<int>(std::ceil(std::sqrt(kVisible) * 256.0f));
  const struct {
    const char* kind;
    const DamageTextureTable& (*table)();
    float shrink;
    std::size_t every;  // a spread of images over every size group, not all of them
  } cases[] = {
      {"hairs", &hairs_textures, 0.2f, 12},
      {"scratches", &scratches_textures, 0.04f, 5},
      {"dust", &dust_textures, 0.2f, 16},
  };
  for (const auto& c : cases) {
    const DamageTextureTable& table = c.table();
    ASSERT_FALSE(table.empty()) << c.kind;
    std::vector<int> areas;
    std::size_t drawn = 0, cut = 0;
    for (std::size_t i = 0; i < table.size(); i += c.every) {
      SCOPED_TRACE(testing::Message() << c.kind << " " << i);
      ++drawn;
      const cv::Mat lit = drawn_marks(table[i], c.shrink, kVisible);
      if (lit.empty()) {  // never whole on the frame: nothing to judge
        ++cut;
        continue;
      }
      const int pixels = cv::countNonZero(lit);
      ASSERT_GT(pixels, 0) << "the mark vanished";
      if (std::string(c.kind) == "dust") {
        areas.push_back(pixels);
        continue;
      }
      EXPECT_EQ(eight_connected_runs(lit), 1) << "the line falls apart";
      // As long on the frame as it is in the patch, shrunk: no end lost.
      std::vector<cv::Point> points;
      cv::findNonZero(lit, points);
      const cv::Rect box = cv::boundingRect(points);
      const double shrunk = c.shrink * lit_extent(table[i], level);
      EXPECT_GE(std::max(box.width, box.height), 0.8 * shrunk - 2.0);
      EXPECT_LE(std::max(box.width, box.height), 1.2 * shrunk + 2.0);
    }
    EXPECT_LE(4 * cut, drawn) << c.kind << ": most patches land whole on the frame";
    if (std::string(c.kind) == "dust") {
      ASSERT_FALSE(areas.empty());
      std::sort(areas.begin(), areas.end());
      // Small specks and clumps: the largest several times the smallest.
      EXPECT_GE(areas.back(), 6 * areas.front());
    }
  }
}

}  // namespace
}  // namespace tessaran
