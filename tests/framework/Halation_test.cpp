// The halation stage on PoCL: what reaches the frame, where the light spreads, the working
// size and radii, and the layer pass against a host reference of its formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/FilmHalation.h"
#include "framework/StripKernel.h"
#include "framework/support/FrameworkTest.h"
#include "gpu/BlurWeights.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {
namespace {

using test::gpu_queue;

constexpr int kChannels = 4;

std::size_t at(int x, int y, int w) { return (static_cast<std::size_t>(y) * w + x) * kChannels; }

// Small frames work at their own height with the radii a 1080-line frame gets.
State halation_state(float basic_size = 48.0f) {
  State state;
  state.halation_options.enabled = true;
  state.halation_options.basic_size = basic_size;
  return state;
}

std::vector<float> run_halation(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  HalationKernel stage(gpu_queue(), state);
  stage.process(test::make_texture(pixels, w, h), destination);
  return test::read_pixels(destination);
}

// A dark frame with one bright square, its colour given; alpha ramps across the frame.
std::vector<float> spot_frame(int w, int h, float r, float g, float b) {
  std::vector<float> pixels(static_cast<std::size_t>(w) * h * kChannels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &pixels[at(x, y, w)];
      const bool lit = std::abs(x - w / 2) <= 1 && std::abs(y - h / 2) <= 1;
      p[0] = lit ? r : 0.05f;
      p[1] = lit ? g : 0.05f;
      p[2] = lit ? b : 0.05f;
      p[3] = 0.25f + 0.75f * static_cast<float>(x) / static_cast<float>(w - 1);
    }
  return pixels;
}

// Largest change of one channel at texels at least `distance` (Chebyshev) from the centre.
float change_beyond(const std::vector<float>& out, const std::vector<float>& in, int w, int h, int channel,
                    int distance) {
  float m = 0.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (std::max(std::abs(x - w / 2), std::abs(y - h / 2)) < distance) continue;
      m = std::max(m, std::fabs(out[at(x, y, w) + channel] - in[at(x, y, w) + channel]));
    }
  return m;
}

TEST(Halation, RadiiOfTheDefaultsAtTheirWorkingHeights) {
  const State state;
  const auto& h = state.halation_options;
  const HalationRadii r = halation_radii(h, 1080.0f);
  EXPECT_NEAR(r.r1, 2.574f, 1e-3);
  EXPECT_NEAR(r.r2, 1.287f, 1e-3);
  EXPECT_NEAR(r.second[0], 3.861f, 1e-3);
  EXPECT_NEAR(r.second[1], 1.931f, 1e-3);
  EXPECT_EQ(r.dilation, 4);
  EXPECT_NEAR(r.first_slope[0], 9.525f, 1e-4);
  EXPECT_NEAR(r.first_slope[1], 6.525f, 1e-4);
  // A 720-line frame keeps its size: the local part of the radius shrinks to two thirds.
  const HalationRadii small = halation_radii(h, 720.0f);
  EXPECT_NEAR(small.r1 - h.global_diffusion.mapped() * 0.7734f, (r.r1 - h.global_diffusion.mapped() * 0.7734f) * 2 / 3,
              1e-5);
}

TEST(Halation, WorkingSizeFollowsTheBasicSizeAndNeverEnlarges) {
  TextureDesc source;
  struct Case {
    std::uint64_t w, h;
    float basic;
    std::uint64_t ew, eh;
  } cases[] = {{3840, 2160, 1080, 1920, 1080}, {1920, 1080, 1080, 1920, 1080}, {1280, 720, 1080, 1280, 720},
               {4096, 1716, 1080, 2577, 1080}, {64, 48, 0, 64, 48},          {64, 48, -5, 64, 48},
               {64, 48, NAN, 64, 48},          {8, 4, 1, 2, 1}};
  for (const auto& c : cases) {
    source.width = c.w;
    source.height = c.h;
    const TextureDesc d = halation_working_desc(source, c.basic);
    EXPECT_EQ(d.width, c.ew) << c.w << "x" << c.h << " " << c.basic;
    EXPECT_EQ(d.height, c.eh) << c.w << "x" << c.h << " " << c.basic;
    EXPECT_EQ(d.pixel_format, TextureDesc::rgba16float);
  }
}

// A 2160-line frame works at 1080 lines with the radii of a 1080-line frame, so the look does
// not depend on the frame size: an upscaled frame gives the upscaled result.
TEST(Halation, TwiceTheHeightWorksAtTheSameHeightWithTheSameRadii) {
  const State state = halation_state(40.0f);
  const int w = 64, h = 40;
  const auto small = spot_frame(w, h, 2.0f, 1.5f, 1.0f);
  std::vector<float> large(static_cast<std::size_t>(w) * h * 16);
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x)
      std::copy_n(&small[at(x / 2, y / 2, w)], kChannels, &large[at(x, y, 2 * w)]);

  HalationKernel a(gpu_queue(), state), b(gpu_queue(), state);
  auto out_small = test::make_empty(w, h), out_large = test::make_empty(2 * w, 2 * h);
  a.process(test::make_texture(small, w, h), out_small);
  b.process(test::make_texture(large, 2 * w, 2 * h), out_large);
  EXPECT_EQ(a.last_radii().r1, b.last_radii().r1);
  EXPECT_EQ(a.last_radii().second, b.last_radii().second);

  // The same light reaches equally far: the red glow outside the spot, per unit of frame area.
  const auto s = test::read_pixels(out_small), l = test::read_pixels(out_large);
  double glow_small = 0.0, glow_large = 0.0;
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 0; x < 2 * w; ++x) {
      if (std::max(std::abs(x / 2 - w / 2), std::abs(y / 2 - h / 2)) < 3) continue;
      glow_large += (l[at(x, y, 2 * w)] - large[at(x, y, 2 * w)]) / 4.0;
      if (x % 2 == 0 && y % 2 == 0) glow_small += s[at(x / 2, y / 2, w)] - small[at(x / 2, y / 2, w)];
    }
  EXPECT_GT(glow_small, 0.05);
  EXPECT_NEAR(glow_large, glow_small, 0.2 * glow_small);
}

TEST(Halation, ImpactZeroReturnsTheSourceExactly) {
  State state = halation_state();
  state.halation_options.opacity.value = 0.0f;
  const int w = 48, h = 32;
  const auto pixels = test::random_frame(w, h, 7, -0.2f, 3.0f);
  EXPECT_EQ(run_halation(state, pixels, w, h), pixels);
}

// With smoothness the working copy is softened towards its eroded self on both ways; the light
// spreads the same way.
TEST(Halation, RedSpreadsGreenLessAndBlueNever) {
  for (const float smoothness : {0.0f, 60.0f}) {
    SCOPED_TRACE(smoothness);
    State state = halation_state();
    state.halation_options.smoothness.value = smoothness;
    const int w = 64, h = 48;
    // Scattering lifts every texel a little: the spread is measured against the unlit frame.
    const auto unlit = run_halation(state, spot_frame(w, h, 0.05f, 0.05f, 0.05f), w, h);
    const auto red_light = run_halation(state, spot_frame(w, h, 4.0f, 4.0f, 0.05f), w, h);
    // Red and green light reach several texels out; red further than green.
    EXPECT_GT(change_beyond(red_light, unlit, w, h, 0, 4), 1e-3f);
    EXPECT_GT(change_beyond(red_light, unlit, w, h, 0, 4), change_beyond(red_light, unlit, w, h, 1, 4));

    // A light in blue alone stays where it is: blue is never blurred, and a blue light makes
    // no red or green glow.
    const auto blue_light = run_halation(state, spot_frame(w, h, 0.05f, 0.05f, 4.0f), w, h);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(change_beyond(blue_light, unlit, w, h, c, 3), 0.0f) << c;
  }
}

TEST(Halation, BlueCompensationLowersBlueUnderRedHalation) {
  State state = halation_state();
  const int w = 64, h = 48;
  const auto frame = spot_frame(w, h, 4.0f, 4.0f, 0.05f);
  const auto plain = run_halation(state, frame, w, h);
  state.halation_options.blue_compensation.value = 100.0f;
  const auto compensated = run_halation(state, frame, w, h);
  const std::size_t near = at(w / 2 + 3, h / 2, w);
  EXPECT_GT(plain[near] - frame[near], 1e-3f);  // red halation there
  EXPECT_LT(compensated[near + 2], plain[near + 2] - 1e-4f);
}

TEST(Halation, MaskViewShowsTheAddedLightClampedAndAlphaIsKept) {
  State state = halation_state();
  const int w = 64, h = 48;
  const auto frame = spot_frame(w, h, 4.0f, 4.0f, 0.05f);
  const auto composite = run_halation(state, frame, w, h);
  state.halation_options.mask_view.mode = true;
  const auto mask = run_halation(state, frame, w, h);
  for (std::size_t i = 0; i < mask.size(); i += kChannels) {
    for (int c = 0; c < 3; ++c) {
      const float added = std::clamp(composite[i + c] - frame[i + c], 0.0f, 1.0f);
      ASSERT_NEAR(mask[i + c], added, 1e-5f) << i;
    }
    ASSERT_EQ(mask[i + 3], frame[i + 3]);
    ASSERT_EQ(composite[i + 3], frame[i + 3]);
  }
}

// Colours below 0 in a channel (a wide-gamut source) are light of 0 there: the powers of the
// scattering never see a negative base, so the output stays finite.
TEST(Halation, NegativeComponentsGiveFiniteResults) {
  State state = halation_state();
  state.halation_options.global_diffusion.value = 100.0f;
  const int w = 32, h = 24;
  auto frame = test::random_frame(w, h, 3, -1.0f, 2.0f);
  const auto out = run_halation(state, frame, w, h);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// Values as a half-float texture or plane holds them.
float half(float v) { return static_cast<float>(static_cast<_Float16>(v)); }

std::vector<float> half_frame(int w, int h, std::uint32_t seed, float lo, float hi) {
  auto frame = test::random_frame(w, h, seed, lo, hi);
  for (float& v : frame) v = half(v);
  return frame;
}

// Where layer plane k (0 to 2 the softened frame, 3 to 5 the light, 6 the mask) lies in the
// planes' buffer: the light and the mask first (HALATION_PLANE of FilmHalation.cl).
constexpr std::size_t stored(int k) { return static_cast<std::size_t>(k < 3 ? k + 4 : k - 3); }

// The working textures go to the layer pass in half-float planes: the softened frame (a texture of
// its own, or the frame read at the working size by the working pass), the spread light and
// the mask.
struct Planes {
  std::shared_ptr<MemoryHolder> buffer;
  int stride = 0, w = 0, h = 0;
};

Planes make_planes(int w, int h) {
  Planes p;
  p.w = w;
  p.h = h;
  p.stride = (w + 15) / 16 * 16;
  p.buffer = MemoryHolder::Make(gpu_queue(), nullptr, 7 * sizeof(_Float16) * p.stride * h);
  return p;
}

// The working pass into copy and mask; with planes given it also writes the frame's planes.
// (The frame's planes replace the copy with its contrast.)
void run_working(const std::shared_ptr<TextureHolder>& frame, const std::shared_ptr<TextureHolder>& copy,
                 const std::shared_ptr<TextureHolder>& mask, float low, float high, const Planes* planes) {
  const Planes none = make_planes(1, 1);
  const Planes& p = planes ? *planes : none;
  Function(gpu_queue(), "kernel_halation_working").execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(frame, 0);
    encoder.bind_texture(copy, 1);
    encoder.bind_texture(mask, 2);
    encoder.bind_value(low, 3);
    encoder.bind_value(high, 4);
    encoder.bind_memory(p.buffer, 5);
    encoder.bind_value(static_cast<std::int32_t>(p.stride), 6);
    encoder.bind_value(static_cast<std::int32_t>(planes ? 1 : 0), 7);
    return CommandEncoder::Size{(copy->get_width() + 15) / 16, copy->get_height(), 1};
  });
}

// The planes pass; without a softened texture the frame's planes are taken as written.
void run_planes(Planes& p, const std::shared_ptr<TextureHolder>& softened, const std::shared_ptr<TextureHolder>& light,
                const std::shared_ptr<TextureHolder>& mask) {
  Function(gpu_queue(), "kernel_halation_planes").execute([&](CommandEncoder& e) {
    e.bind_texture(softened ? softened : light, 0);
    e.bind_texture(light, 1);
    e.bind_texture(mask, 2);
    e.bind_memory(p.buffer, 3);
    e.bind_value(static_cast<std::int32_t>(p.stride), 4);
    e.bind_value(static_cast<std::int32_t>(softened ? 0 : 1), 5);
    return CommandEncoder::Size{static_cast<std::uint64_t>(p.stride / 16), static_cast<std::uint64_t>(p.h), 1};
  });
}

Planes planes_of(const std::shared_ptr<TextureHolder>& softened, const std::shared_ptr<TextureHolder>& light,
                 const std::shared_ptr<TextureHolder>& mask) {
  Planes p = make_planes(static_cast<int>(light->get_width()), static_cast<int>(light->get_height()));
  run_planes(p, softened, light, mask);
  return p;
}

// The dilation of the mask (its rows into half-float planes, then its columns back into a
// texture) against the maximum over the clamped square window, on half values so the planes
// hold them exactly: windows from none to the widest the kernels take, widths that are and are
// not whole strips, frames narrower and shorter than a window.
TEST(Halation, DilationIsTheMaximumOverItsClampedWindow) {
  struct Size {
    int w, h;
  } sizes[] = {{61, 8}, {32, 3}, {5, 30}, {1, 1}};
  for (const auto& s : sizes)
    for (const int size : {0, 1, 4, 7, 24}) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " window " << size);
      const auto pixels = half_frame(s.w, s.h, 17, -0.5f, 1.5f);
      auto mask = test::make_texture(pixels, s.w, s.h), out = test::make_empty(s.w, s.h);
      const Planes p = make_planes(s.w, s.h);
      const std::uint64_t strips = static_cast<std::uint64_t>(p.stride / 16), rows = static_cast<std::uint64_t>(s.h);
      Function(gpu_queue(), "kernel_halation_dilate_rows").execute([&](CommandEncoder& e) {
        e.bind_texture(mask, 0);
        e.bind_memory(p.buffer, 1);
        e.bind_value(static_cast<std::int32_t>(p.stride), 2);
        e.bind_value(static_cast<std::int32_t>(size), 3);
        return CommandEncoder::Size{strips, rows, 1};
      });
      Function(gpu_queue(), "kernel_halation_dilate_columns").execute([&](CommandEncoder& e) {
        e.bind_memory(p.buffer, 0);
        e.bind_value(static_cast<std::int32_t>(p.stride), 1);
        e.bind_value(static_cast<std::int32_t>(size), 2);
        e.bind_texture(out, 3);
        return CommandEncoder::Size{strips, rows, 1};
      });
      const auto got = test::read_pixels(out);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          for (int c = 0; c < kChannels; ++c) {
            float want = -INFINITY;
            for (int dy = -size; dy <= size; ++dy)
              for (int dx = -size; dx <= size; ++dx)
                want = std::max(want, pixels[at(std::clamp(x + dx, 0, s.w - 1), std::clamp(y + dy, 0, s.h - 1), s.w) + c]);
            ASSERT_EQ(got[at(x, y, s.w) + c], want) << x << "," << y << " channel " << c;
          }
    }
}

// The planes form's dilation: the mask's red, green and blue from the layer planes of the
// light's red and green and the mask's luminance, the rows into three half planes, the columns
// back into those layer planes (red and green as the first blur's input, 2^-shift of its scale,
// blue as it is), against the maximum over the clamped square window. The slopes of the default
// power and of the strongest, whose scale reaches past the half floats unless shifted. Strips
// whose window lies inside the row read it a vector at a time, the others texel by texel:
// frames of one strip, of strips whose windows reach past either edge, and wide enough for
// strips that reach neither.
TEST(Halation, PlaneDilationIsTheMaximumOverItsClampedWindow) {
  struct Size {
    int w, h;
  } sizes[] = {{61, 8}, {130, 5}, {16, 3}, {5, 30}, {1, 1}};
  const std::size_t mask_planes[3] = {stored(3), stored(4), stored(6)};
  const float powers[] = {0.5f, 2.0f};
  for (const auto& s : sizes)
    for (const int size : {0, 1, 4, 7, 24}) {
      const float power = powers[(s.w + size) % 2];
      HalationRadii radii;
      radii.first_slope = {6.35f * (1.0f + power), 4.35f * (1.0f + power)};
      const float shift = halation_mask_shift(radii);
      const float* slope = radii.first_slope.data();
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " window " << size << " power " << power);
      const int stride = (s.w + 15) / 16 * 16;
      const std::size_t plane = static_cast<std::size_t>(stride) * s.h;
      std::mt19937 random(static_cast<std::uint32_t>(s.w * 31 + size));
      std::uniform_real_distribution<float> level(-0.5f, 1.5f);
      std::vector<_Float16> layer(7 * plane, static_cast<_Float16>(0.0f));
      for (std::size_t ch : mask_planes)
        for (std::size_t i = 0; i < plane; ++i) layer[ch * plane + i] = static_cast<_Float16>(level(random));
      auto planes = MemoryHolder::Make(gpu_queue(), layer.data(), layer.size() * sizeof(_Float16));
      auto dilated = MemoryHolder::Make(gpu_queue(), nullptr, 3 * plane * sizeof(_Float16));
      const int2 dim{s.w, s.h};
      const CommandEncoder::Size grid{static_cast<std::uint64_t>(stride / 16), static_cast<std::uint64_t>(s.h), 1};
      StripFunction(gpu_queue(), "kernel_halation_dilate_rows_planes").execute([&](CommandEncoder& e) {
        e.bind_memory(planes, 0);
        e.bind_memory(dilated, 1);
        e.bind_value(static_cast<std::int32_t>(stride), 2);
        e.bind_value(dim, 3);
        e.bind_value(static_cast<std::int32_t>(size), 4);
        return grid;
      });
      StripFunction(gpu_queue(), "kernel_halation_dilate_columns_planes").execute([&](CommandEncoder& e) {
        e.bind_memory(dilated, 0);
        e.bind_value(static_cast<std::int32_t>(stride), 1);
        e.bind_value(dim, 2);
        e.bind_value(static_cast<std::int32_t>(size), 3);
        e.bind_memory(planes, 4);
        e.bind_value(math::float2(slope[0], slope[1]), 5);
        e.bind_value(shift, 6);
        // Four rows of a strip per work item.
        return CommandEncoder::Size{grid.width, (grid.height + 3) / 4, 1};
      });
      std::vector<_Float16> out(7 * plane);
      ASSERT_FALSE(planes->get_contents(out.data(), out.size() * sizeof(_Float16)));
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          for (int c = 0; c < 3; ++c) {
            float want = -INFINITY;
            for (int dy = -size; dy <= size; ++dy)
              for (int dx = -size; dx <= size; ++dx) {
                const std::size_t q = static_cast<std::size_t>(std::clamp(y + dy, 0, s.h - 1)) * stride +
                                      std::clamp(x + dx, 0, s.w - 1);
                want = std::max(want, static_cast<float>(layer[mask_planes[c] * plane + q]));
              }
            const std::size_t p = static_cast<std::size_t>(y) * stride + x;
            if (c == 2) {
              ASSERT_EQ(static_cast<float>(out[stored(6) * plane + p]), want) << x << "," << y;
            } else {
              // Mask levels of 0 to 1 keep every level a normal half float within 2^15.
              const double scaled = std::exp2(static_cast<double>(want) * slope[c] - 1.0 - shift);
              const double got = static_cast<double>(out[mask_planes[c] * plane + p]);
              if (want >= 0.0f && want <= 1.0f) {
                ASSERT_LE(got, 32768.0) << x << "," << y << " channel " << c;
                ASSERT_GE(got, 1.0 / 16384.0) << x << "," << y << " channel " << c;
              }
              if (std::isfinite(scaled) && scaled < 65504.0) {
                ASSERT_NEAR(got, scaled, 6e-4 * scaled) << x << "," << y << " channel " << c;
              }
            }
          }
    }
}

// The working, mask and contrast passes against their formulas, and the layer pass against a
// host transcription of its twelve steps, on random working textures.
float hermite(float a, float b, float x) {
  if (!(b > a)) return x >= a ? 1.0f : 0.0f;
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The working pass writes the bilinear resample of the frame (or, when it also writes the
// frame's planes, the contrast of that resample) and the mask of the frame as sampled_color
// reads it: each texel at equal sizes, the same bilinear reading at others.
TEST(Halation, WorkingMaskAndContrastPassesFollowTheirSteps) {
  const int w = 61, h = 8;
  const auto pixels = test::random_frame(w, h, 9, -0.2f, 1.2f);
  auto frame = test::make_texture(pixels, w, h);
  struct Edges {
    float low, high;
  } edges[] = {{0.0f, 0.81f}, {0.3f, 0.6f}, {0.7f, 0.4f}};
  struct Size {
    int w, h;
  } sizes[] = {{w, h}, {31, 5}, {40, 3}, {9, 3}};
  for (const auto& s : sizes)
    for (const auto& e : edges)
      for (const bool contrast : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " " << e.low << " " << e.high << " " << contrast);
        auto copy = test::make_empty(s.w, s.h), mask = test::make_empty(s.w, s.h), want = test::make_empty(s.w, s.h);
        const Planes planes = make_planes(s.w, s.h);
        run_working(frame, copy, mask, e.low, e.high, contrast ? &planes : nullptr);
        ResampleKernel(gpu_queue(), frame, want, TSRN_Bilinear).process();
        const auto got_copy = test::read_pixels(copy), got_mask = test::read_pixels(mask),
                   bilinear = test::read_pixels(want);
        const auto& read = s.w == w && s.h == h ? pixels : bilinear;
        for (std::size_t i = 0; i < got_copy.size(); ++i) {
          if (i % 4 == 3) {
            ASSERT_NEAR(got_copy[i], bilinear[i], 1e-5f) << i;
            ASSERT_NEAR(got_mask[i], read[i], 1e-5f) << i;
            continue;
          }
          ASSERT_NEAR(got_copy[i], contrast ? hermite(e.low, 1.0f, bilinear[i]) : bilinear[i], 1e-4f) << i;
          ASSERT_NEAR(got_mask[i], 1.0f - hermite(std::clamp(e.low, 0.0f, 1.0f), std::clamp(e.high, 0.0f, 1.0f), read[i]),
                      1e-4f)
              << i;
        }
      }
  for (const auto& e : edges) {
    auto out = test::make_empty(w, h);
    auto bind = [&](CommandEncoder& encoder) {
      encoder.bind_value(e.low, 2);
      encoder.bind_value(e.high, 3);
    };
    Kernel(gpu_queue(), "kernel_halation_contrast", frame, out, bind).process();
    const auto contrast = test::read_pixels(out);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (i % 4 == 3)
        ASSERT_EQ(contrast[i], pixels[i]);
      else
        ASSERT_NEAR(contrast[i], hermite(e.low, 1.0f, pixels[i]), 1e-5f) << e.low << " " << i;
    }
  }
}

struct LayerArgs {
  unsigned mask_mode = 0;
  float impact = 0.8f, scattering = 0.225f, amp = 0.5f, defringe = 0.0f;
};

std::array<float, 3> layer_reference(const float* c, const float* ir, const float* hc, const float* hm,
                                     const LayerArgs& a) {
  const auto mixf = [](float x, float y, float t) { return x + (y - x) * t; };
  const auto pw = [](float x, float e) { return std::pow(std::max(x, 0.0f), e); };
  const float m = half(0.299f * hm[0] + 0.587f * hm[1] + 0.114f * hm[2]);
  float av[3], r[3];
  for (int i = 0; i < 3; ++i) av[i] = std::clamp(std::max(std::max(ir[i], hc[i]), c[i]) - c[i], 0.0f, 1.0f);
  av[0] = std::clamp(std::max(1.2f * av[0], av[1]), 0.0f, 1.0f);
  av[1] = std::min(0.892f * av[0], av[1]);
  for (int i = 0; i < 3; ++i) {
    av[i] = std::clamp(std::pow(av[i], (1.87f - a.scattering / 1.8f) / 1.2f), 0.0f, 1.0f);
    r[i] = mixf(c[i], c[i] + av[i], m);
  }
  const float lumi = 0.631f * c[0] + 0.1845f * c[1] + 0.1845f * c[2];
  const float s = lumi * a.scattering;
  const float t[3] = {r[0], r[1], r[2]};
  const float red = pw(r[0], 2.4f);
  r[0] = mixf(r[0], std::clamp(pw(r[0], 0.2f * a.amp), 0.0f, 1.0f), s);
  r[1] = mixf(r[1], std::clamp(pw(r[1], 0.95f), 0.0f, 1.0f), s);
  r[2] = mixf(r[2], std::clamp(pw(r[2], 1.1f), 0.0f, 1.0f), s);
  float f[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = mixf(t[i], r[i], red);
    f[i] = std::clamp(r[i] - c[i], 0.0f, 1.0f);
  }
  f[1] = mixf(0.732f * std::min(f[0], f[1]), f[1], f[0]);
  std::array<float, 3> out;
  for (int i = 0; i < 3; ++i) out[i] = c[i] + f[i];
  if (a.defringe > 0.0f) out[2] = mixf(out[2], 0.0f, a.defringe * f[0]);
  for (int i = 0; i < 3; ++i) {
    out[i] = mixf(c[i], out[i], a.impact);
    if (a.mask_mode) out[i] = std::clamp(out[i] - c[i], 0.0f, 1.0f);
  }
  return out;
}

std::vector<float> run_layer(const std::shared_ptr<TextureHolder>& frame, const Planes& planes, const LayerArgs& a) {
  const int w = static_cast<int>(frame->get_width()), h = static_cast<int>(frame->get_height());
  auto out = test::make_empty(w, h), none = test::make_empty(1, 1);
  StripKernel(gpu_queue(), "kernel_halation_layer", frame, out, [&](CommandEncoder& e) {
    e.bind_memory(planes.buffer, 2);
    e.bind_value(static_cast<std::int32_t>(planes.stride), 3);
    e.bind_value(int2{planes.w, planes.h}, 4);
    e.bind_value(static_cast<std::uint32_t>(a.mask_mode), 5);
    e.bind_value(a.impact, 6);
    e.bind_value(0.8f, 7);
    e.bind_value(0.0f, 8);
    e.bind_value(0.81f, 9);
    e.bind_value(a.scattering, 10);
    e.bind_value(a.amp, 11);
    e.bind_value(a.defringe, 12);
    e.bind_value(0.5f, 13);
    e.bind_texture(none, 14);
    e.bind_value(std::uint32_t{1}, 15);
  }).process();
  return test::read_pixels(out);
}

TEST(Halation, LayerPassMatchesItsFormula) {
  const int w = 24, h = 12;
  const auto c = test::random_frame(w, h, 11, -0.3f, 2.0f);
  const auto ir = half_frame(w, h, 12, 0.0f, 2.5f);
  const auto hc = half_frame(w, h, 13, 0.0f, 1.0f);
  const auto hm = half_frame(w, h, 14, 0.0f, 1.0f);
  auto tc = test::make_texture(c, w, h);
  const Planes planes =
      planes_of(test::make_texture(ir, w, h), test::make_texture(hc, w, h), test::make_texture(hm, w, h));
  const LayerArgs cases[] = {{}, {1, 0.8f, 0.225f, 0.5f, 0.0f}, {0, 1.0f, 1.5f, 0.4f, 0.7f}, {0, 0.0f, 1.0f, 0.5f, 0.5f}};
  for (const auto& a : cases) {
    const auto got = run_layer(tc, planes, a);
    for (std::size_t i = 0; i < got.size(); i += 4) {
      const auto want = layer_reference(&c[i], &ir[i], &hc[i], &hm[i], a);
      for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(got[i + k], want[k], 2e-4f * (1.0f + std::fabs(want[k]))) << a.impact << " " << i << " " << k;
      ASSERT_EQ(got[i + 3], c[i + 3]);
    }
  }
}

// Working planes smaller than the frame (and larger) are read a strip at a time as every
// kernel's sampled_color reads a texture of their size: the same as the pass run on copies
// enlarged by the copy kernel, which reads through sampled_color texel by texel.
TEST(Halation, LayerPassReadsWorkingPlanesOfOtherSizesAsTheCopyKernelDoes) {
  const int w = 45, h = 14;
  const auto c = test::random_frame(w, h, 15, 0.0f, 2.0f);
  auto tc = test::make_texture(c, w, h);
  struct Size {
    int w, h;
  } sizes[] = {{23, 7}, {12, 5}, {60, 20}, {3, 2}, {160, 9}};
  for (const auto& small : sizes) {
    SCOPED_TRACE(testing::Message() << small.w << "x" << small.h);
    const auto ir = half_frame(small.w, small.h, 16, 0.0f, 2.5f);
    const auto hc = half_frame(small.w, small.h, 17, 0.0f, 1.0f);
    const auto hm = half_frame(small.w, small.h, 18, 0.0f, 1.0f);
    std::shared_ptr<TextureHolder> inputs[3] = {test::make_texture(ir, small.w, small.h),
                                                test::make_texture(hc, small.w, small.h),
                                                test::make_texture(hm, small.w, small.h)};
    std::shared_ptr<TextureHolder> enlarged[3];
    for (int i = 0; i < 3; ++i) {
      enlarged[i] = test::make_empty(w, h);
      PassKernel(gpu_queue(), inputs[i], enlarged[i]).process();
    }
    const LayerArgs a{0, 0.8f, 0.5f, 0.5f, 0.3f};
    const auto strips = run_layer(tc, planes_of(inputs[0], inputs[1], inputs[2]), a);
    const auto reference = run_layer(tc, planes_of(enlarged[0], enlarged[1], enlarged[2]), a);
    // The enlarged copies are rounded to half floats once more on their way into the planes.
    for (std::size_t i = 0; i < strips.size(); ++i)
      ASSERT_NEAR(strips[i], reference[i], 2e-3f * (1.0f + std::fabs(reference[i]))) << i;
  }
}

// Without smoothness the softened frame is the frame itself read bicubically at the working
// size, which the working pass writes: what the bicubic resample kernel gives there, and each
// texel at the frame's own size. The planes pass adds the spread light as it is and the mask
// as its luminance.
TEST(Halation, PlanesHoldTheFrameAtTheWorkingSizeTheLightAndTheMaskLuminance) {
  const int w = 61, h = 14;
  const auto c = test::random_frame(w, h, 21, -0.2f, 2.0f);
  auto tc = test::make_texture(c, w, h);
  struct Size {
    int w, h;
  } sizes[] = {{31, 7}, {61, 14}, {40, 9}, {17, 13}, {9, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const auto hc = test::random_frame(s.w, s.h, 22, 0.0f, 1.0f);
    const auto hm = test::random_frame(s.w, s.h, 23, 0.0f, 1.0f);
    auto softened = test::make_empty(s.w, s.h);
    if (s.w == w && s.h == h)
      PassKernel(gpu_queue(), tc, softened).process();
    else
      ResampleKernel(gpu_queue(), tc, softened, TSRN_Bicubic).process();
    const auto want = test::read_pixels(softened);
    Planes planes = make_planes(s.w, s.h);
    run_working(tc, test::make_empty(s.w, s.h), test::make_empty(s.w, s.h), 0.0f, 0.81f, &planes);
    run_planes(planes, nullptr, test::make_texture(hc, s.w, s.h), test::make_texture(hm, s.w, s.h));
    std::vector<_Float16> raw(7 * static_cast<std::size_t>(planes.stride) * s.h);
    ASSERT_FALSE(planes.buffer->get_contents(raw.data(), raw.size() * sizeof(_Float16)));
    const std::vector<float> got(raw.begin(), raw.end());
    const std::size_t plane = static_cast<std::size_t>(planes.stride) * s.h;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const std::size_t i = at(x, y, s.w), p = static_cast<std::size_t>(y) * planes.stride + x;
        for (int k = 0; k < 3; ++k) {
          ASSERT_NEAR(got[stored(k) * plane + p], want[i + k], 1e-3f * (1.0f + std::fabs(want[i + k])))
              << x << "," << y;
          ASSERT_EQ(got[stored(3 + k) * plane + p], half(hc[i + k])) << x << "," << y;
        }
        ASSERT_NEAR(got[stored(6) * plane + p], 0.299f * hm[i] + 0.587f * hm[i + 1] + 0.114f * hm[i + 2], 1e-3f);
      }
  }
}

// Without smoothness the stage runs on buffer planes; through the working textures (the path
// smoothness takes, on the shared Gaussian blur) it gives the same frame within the rounding of
// the half-float textures that path keeps between its passes. Frames at the working size and
// reduced to it, widths that are and are not whole strips, settings that widen the blurs, push
// the thresholds and turn the scattering and the mask view on.
TEST(Halation, PlanesFollowTheWorkingTexturesWithinHalfFloatRounding) {
  struct Case {
    const char* name;
    int w, h;
    float basic;
    float local, hue, power, low, high, global;
    bool mask_view;
  } cases[] = {
      {"defaults", 64, 40, 40.0f, 15, 50, 40, 0, 80, 15, false},
      {"ragged width", 77, 29, 29.0f, 15, 50, 40, 0, 80, 15, false},
      {"reduced twice", 128, 80, 40.0f, 15, 50, 40, 0, 80, 15, false},
      {"reduced oddly", 100, 61, 37.0f, 15, 50, 40, 0, 80, 15, false},
      {"wide blurs", 96, 48, 48.0f, 50, 100, 20, 20, 60, 100, false},
      {"no hue, low power", 64, 40, 40.0f, 30, 0, 0, 40, 90, 0, false},
      {"edges crossed", 64, 40, 40.0f, 15, 50, 40, 70, 30, 15, false},
      {"mask view", 64, 40, 40.0f, 15, 50, 40, 0, 80, 15, true},
      {"strongest power", 64, 40, 40.0f, 15, 50, 100, 0, 80, 15, false},
      {"weakest power, wide", 96, 48, 48.0f, 60, 80, 0, 10, 70, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State state = halation_state(c.basic);
    auto& o = state.halation_options;
    o.local_diffusion.value = c.local;
    o.hue.value = c.hue;
    o.power.value = c.power;
    o.exposure.low.value = c.low;
    o.exposure.high.value = c.high;
    o.global_diffusion.value = c.global;
    o.mask_view.mode = c.mask_view;
    const auto pixels = spot_frame(c.w, c.h, 3.0f, 2.0f, 1.5f);
    auto mixed = test::random_frame(c.w, c.h, 31, -0.1f, 1.6f);
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = std::max(mixed[i], pixels[i]);
    const auto frame = test::make_texture(mixed, c.w, c.h);
    HalationKernel planes(gpu_queue(), state), textures(gpu_queue(), state);
    textures.set_texture_path(true);
    auto a = test::make_empty(c.w, c.h), b = test::make_empty(c.w, c.h);
    planes.process(frame, a);
    textures.process(frame, b);
    const auto got = test::read_pixels(a), want = test::read_pixels(b);
    float worst = 0.0f;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(std::isfinite(got[i])) << i;
      worst = std::max(worst, std::fabs(got[i] - want[i]) / (1.0f + std::fabs(want[i])));
    }
    EXPECT_LT(worst, 1e-3f);
  }
}

// The planes form's blur (its rows, then its columns and the way back from the blur's scale)
// against a double-precision host blur: each light level v taken to 2^(slope v - 1), the
// Gaussian of the shared blur's weights over rows then columns with reads clamped to the
// edges, and back through (log2 + 1) / slope; into the layer planes (half floats), into the
// next blur's scale (floats) or, for the mask, its luminance with the mask's blue; the mask's
// input comes from its half-float layer planes, 2^-shift of its scale. Frames narrower and
// shorter than the reach, widths that are and are not whole strips, radius 0 (the list [1]) up
// to the widest the planes form takes, the slopes of the default power and the strongest.
TEST(Halation, PlaneBlurMatchesAHostBlurInItsScale) {
  struct Case {
    const char* name;
    int w, h;
    float radius[2];
    std::int32_t target;  // 0 mask, 1 next blur, 2 layer planes
    float power = 0.5f;
  } cases[] = {
      {"defaults into the layer", 48, 20, {2.574f, 1.287f}, 2},
      {"ragged, into the next blur", 37, 23, {3.861f, 1.931f}, 1},
      {"mask luminance", 45, 17, {2.574f, 1.287f}, 0},
      {"mask luminance, strongest power", 45, 17, {7.0f, 7.0f}, 0, 2.0f},
      {"mask luminance, narrower than the reach", 9, 30, {17.0f, 9.0f}, 0},
      {"narrower than the reach", 9, 30, {17.0f, 9.0f}, 2},
      {"shorter than the reach", 70, 6, {17.0f, 0.0f}, 1},
      {"widest, ragged", 101, 47, {17.0f, 12.5f}, 2},
      {"strongest power, into the layer", 48, 20, {7.0f, 7.0f}, 2, 2.0f},
  };
  const float next[2] = {3.35f, 2.35f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HalationRadii radii;
    radii.first_slope = {6.35f * (1.0f + c.power), 4.35f * (1.0f + c.power)};
    const float* slope = radii.first_slope.data();
    const float shift = c.target == 0 ? halation_mask_shift(radii) : 0.0f;
    const int stride = (c.w + 15) / 16 * 16;
    const std::size_t plane = static_cast<std::size_t>(stride) * c.h;
    std::mt19937 random(41);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    std::vector<float> v(2 * plane, 0.0f), input(2 * plane, 1.0f);
    // The mask's blue waits in the mask's layer plane, where the mask's blur writes the luminance.
    std::vector<_Float16> mask(7 * plane, static_cast<_Float16>(0.0f));
    for (int k = 0; k < 2; ++k)
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const std::size_t i = k * plane + static_cast<std::size_t>(y) * stride + x;
          v[i] = level(random);
          input[i] = std::exp2(v[i] * slope[k] - 1.0f);
        }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * stride + x;
        mask[stored(6) * plane + i] = static_cast<_Float16>(level(random));
        // The mask's input, in its red and green layer planes.
        for (int k = 0; k < 2; ++k) {
          const float scaled = std::exp2(v[k * plane + i] * slope[k] - 1.0f - shift);
          mask[stored(3 + k) * plane + i] = static_cast<_Float16>(scaled);
        }
      }
    std::vector<float> lists[2];
    std::shared_ptr<MemoryHolder> weights[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(gaussian_blur_weights(c.radius[k], 1e-8f, lists[k]), 1.0f);
      if (lists[k].empty()) lists[k].push_back(1.0f);
      weights[k] = MemoryHolder::Make(gpu_queue(), lists[k].data(), lists[k].size() * sizeof(float));
    }
    const int2 dim{c.w, c.h};
    const int2 counts{static_cast<std::int32_t>(lists[0].size()), static_cast<std::int32_t>(lists[1].size())};
    auto from = MemoryHolder::Make(gpu_queue(), input.data(), input.size() * sizeof(float));
    // The layer planes hold the mask's input and blue, as in the stage: the mask's blur reads the
    // blue where it writes the luminance.
    auto layer = MemoryHolder::Make(gpu_queue(), mask.data(), mask.size() * sizeof(_Float16));
    auto rows = MemoryHolder::Make(gpu_queue(), nullptr, 2 * plane * sizeof(float));
    // Into the next blur's scale the stage writes over the planes the rows pass read.
    auto to = MemoryHolder::Make(gpu_queue(), nullptr, 2 * plane * sizeof(float));
    if (c.target == 1) to = from;
    const CommandEncoder::Size grid{static_cast<std::uint64_t>(stride / 16), static_cast<std::uint64_t>(c.h), 1};
    Function(gpu_queue(), c.target == 0 ? "kernel_halation_blur_rows_mask" : "kernel_halation_blur_rows")
        .execute([&](CommandEncoder& e) {
      e.bind_memory(c.target == 0 ? layer : from, 0);
      e.bind_memory(rows, 1);
      e.bind_value(static_cast<std::int32_t>(stride), 2);
      e.bind_value(dim, 3);
      e.bind_memory(weights[0], 4);
      e.bind_memory(weights[1], 5);
      e.bind_value(counts, 6);
      return grid;
    });
    Function(gpu_queue(), "kernel_halation_blur_columns").execute([&](CommandEncoder& e) {
      e.bind_memory(rows, 0);
      e.bind_value(static_cast<std::int32_t>(stride), 1);
      e.bind_value(dim, 2);
      e.bind_memory(weights[0], 3);
      e.bind_memory(weights[1], 4);
      e.bind_value(counts, 5);
      e.bind_value(math::float2(slope[0], slope[1]), 6);
      e.bind_value(c.target, 7);
      e.bind_value(math::float2(next[0], next[1]), 8);
      e.bind_memory(to, 9);
      e.bind_memory(layer, 10);
      e.bind_value(shift, 11);
      return grid;
    });
    std::vector<float> next_scale(2 * plane);
    std::vector<_Float16> halves(7 * plane);
    ASSERT_FALSE(to->get_contents(next_scale.data(), next_scale.size() * sizeof(float)));
    ASSERT_FALSE(layer->get_contents(halves.data(), halves.size() * sizeof(_Float16)));

    // The host blur in double precision.
    std::vector<double> out[2];
    for (int k = 0; k < 2; ++k) {
      const auto& wl = lists[k];
      const int reach = static_cast<int>(wl.size()) / 2;
      std::vector<double> across(static_cast<std::size_t>(c.w) * c.h);
      out[k].assign(across.size(), 0.0);
      const auto x_of = [&](int x, int y) {
        return std::exp2(static_cast<double>(v[k * plane + static_cast<std::size_t>(y) * stride + x]) * slope[k] - 1.0);
      };
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          double sum = 0.0;
          for (int i = 0; i < static_cast<int>(wl.size()); ++i)
            sum += wl[i] * x_of(std::clamp(x + i - reach, 0, c.w - 1), y);
          across[static_cast<std::size_t>(y) * c.w + x] = sum;
        }
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          double sum = 0.0;
          for (int i = 0; i < static_cast<int>(wl.size()); ++i)
            sum += wl[i] * across[static_cast<std::size_t>(std::clamp(y + i - reach, 0, c.h - 1)) * c.w + x];
          out[k][static_cast<std::size_t>(y) * c.w + x] = (std::log2(sum) + 1.0) / slope[k];
        }
    }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * stride + x, q = static_cast<std::size_t>(y) * c.w + x;
        const double r = out[0][q], g = out[1][q];
        if (c.target == 0) {
          // The mask's input in half floats moves a level by less than 2^-12 / (ln 2 slope).
          const double want = 0.299 * r + 0.587 * g + 0.114 * static_cast<double>(mask[stored(6) * plane + p]);
          ASSERT_NEAR(static_cast<float>(halves[stored(6) * plane + p]), want, 1e-3 * want + 1e-4) << x << "," << y;
        } else if (c.target == 1) {
          for (int k = 0; k < 2; ++k) {
            const double want = std::exp2(out[k][q] * next[k] - 1.0);
            ASSERT_NEAR(next_scale[k * plane + p], want, 2e-6 * want) << x << "," << y << " channel " << k;
          }
        } else {
          ASSERT_NEAR(static_cast<float>(halves[stored(3) * plane + p]), r, 1e-3 * r + 1e-5) << x << "," << y;
          ASSERT_NEAR(static_cast<float>(halves[stored(4) * plane + p]), g, 1e-3 * g + 1e-5) << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace tessaran
