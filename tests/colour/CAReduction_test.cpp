// Chromatic-aberration reduction on synthetic frames: a flat frame stays, a purple fringe along
// a highlight edge loses its chroma but not its lightness, a dark frame of an odd width comes
// back texel for texel, tall frames are analysed at the basic size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "colour/support/Gpu.h"
#include "framework/CAReduction.h"
#include "framework/StripKernel.h"
#include "framework/WorkingPool.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

using tessaran::CAReductionKernel;
using tessaran::State;
using namespace tessaran::test;

namespace {

// CIE L*a*b* (D65) of an sRGB-encoded colour.
std::array<double, 3> lab(const float* rgb) {
  double lin[3];
  for (int c = 0; c < 3; ++c)
    lin[c] = rgb[c] > 0.04045 ? std::pow((rgb[c] + 0.055) / 1.055, 2.4) : rgb[c] / 12.92;
  const double x = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
  const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

std::vector<float> run(const State& state, const std::vector<float>& pixels, std::uint64_t width,
                       std::uint64_t height, std::uint64_t* working_height = nullptr) {
  auto source = upload(pixels, width, height);
  auto destination = blank(width, height);
  CAReductionKernel kernel(colour_queue(), State{}, source, destination, true);
  kernel.update(state);
  kernel.process();
  if (working_height) *working_height = kernel.last_working_height();
  return download(destination);
}

State enabled_state() {
  State state;
  state.input.ca_reduction.enabled = true;
  return state;
}

TEST(CAReduction, FlatFrameIsUnchanged) {
  const std::uint64_t w = 48, h = 32;
  std::vector<float> pixels;
  for (std::uint64_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {0.42f, 0.55f, 0.31f, 0.8f});
  const auto out = run(enabled_state(), pixels, w, h);
  float worst = 0.0f;
  for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - pixels[i]));
  EXPECT_LE(worst, 2e-3f);
}

// Without highlights the mask is empty, so every texel comes back as it was: texels of distinct
// colours and alphas on a frame whose width is no multiple of the final pass's 16-texel strips.
TEST(CAReduction, DarkFrameOfAnOddWidthComesBackTexelForTexel) {
  const int w = 37, h = 13;
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.insert(pixels.end(), {0.05f + 0.3f * x / (w - 1), 0.05f + 0.25f * y / (h - 1),
                                   0.3f - 0.2f * x / (w - 1), 0.5f + 0.01f * x});
  const auto out = run(enabled_state(), pixels, w, h);
  ASSERT_EQ(out.size(), pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_NEAR(out[i], pixels[i], 2e-3f) << "texel " << i / 4 % w << "," << i / 4 / w << " channel " << i % 4;
}

TEST(CAReduction, PurpleFringeLosesChromaNotLightness) {
  // A highlight on the left, a dark grey on the right, and a two-texel purple fringe on the
  // dark side of the edge.
  const int w = 64, h = 48, edge = 32;
  const float white[3] = {1.0f, 1.0f, 1.0f}, dark[3] = {0.12f, 0.12f, 0.12f},
              purple[3] = {0.55f, 0.18f, 0.72f};
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* c = x < edge ? white : x < edge + 2 ? purple : dark;
      pixels.insert(pixels.end(), {c[0], c[1], c[2], 1.0f});
    }
  const auto out = run(enabled_state(), pixels, w, h);
  double chroma_before = 0.0, chroma_after = 0.0, worst_lightness = 0.0;
  for (int y = 8; y < h - 8; ++y)
    for (int x = edge; x < edge + 2; ++x) {
      const std::size_t i = 4 * (static_cast<std::size_t>(y) * w + x);
      const auto before = lab(&pixels[i]), after = lab(&out[i]);
      chroma_before += std::hypot(before[1], before[2]);
      chroma_after += std::hypot(after[1], after[2]);
      worst_lightness = std::max(worst_lightness, std::fabs(after[0] - before[0]));
    }
  EXPECT_LE(chroma_after, 0.5 * chroma_before);
  EXPECT_LE(worst_lightness, 0.5);
  // Away from the edge nothing changes.
  for (int x : {4, 60}) {
    const std::size_t i = 4 * (static_cast<std::size_t>(h / 2) * w + x);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[i + c], pixels[i + c], 2e-3f);
  }
}

TEST(CAReduction, TallFramesAreAnalysedAtTheBasicSize) {
  const std::uint64_t w = 24, h = 2160;
  std::vector<float> pixels(w * h * 4, 0.5f);
  std::uint64_t working = 0;
  const auto out = run(enabled_state(), pixels, w, h, &working);
  EXPECT_EQ(working, 720u);
  EXPECT_EQ(out.size(), pixels.size());
  const auto desc = CAReductionKernel::working_desc(tessaran::TextureDesc{3840, 2160}, 720.0f);
  EXPECT_EQ(desc.width, 1280u);
  EXPECT_EQ(desc.height, 720u);
  // Frames below the basic size keep their size; a zero-height description does not divide by 0.
  EXPECT_EQ(CAReductionKernel::working_desc(tessaran::TextureDesc{640, 480}, 720.0f).height, 480u);
  EXPECT_GE(CAReductionKernel::working_desc(tessaran::TextureDesc{0, 0}, 720.0f).height, 1u);
  for (float bad : {-720.0f, 0.0f, std::nanf("")})
    EXPECT_EQ(CAReductionKernel::working_desc(tessaran::TextureDesc{640, 480}, bad).height, 480u) << bad;
}

}  // namespace

// Details at 0 maps to radius 0, which has no blur to take: the highlights are judged on the
// unblurred working copy, so the fringe still goes and two runs agree texel for texel (the
// blurred texture was left unwritten before and the mask read whatever it held).
TEST(CAReduction, DetailsAtZeroJudgesTheUnblurredFrame) {
  const int w = 64, h = 48, edge = 32;
  std::vector<float> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x < edge) pixels.insert(pixels.end(), {1.0f, 1.0f, 1.0f, 1.0f});
      else if (x < edge + 2) pixels.insert(pixels.end(), {0.55f, 0.18f, 0.72f, 1.0f});
      else pixels.insert(pixels.end(), {0.12f, 0.12f, 0.12f, 1.0f});
    }
  State state = enabled_state();
  state.input.ca_reduction.details.value = state.input.ca_reduction.details.min;
  ASSERT_EQ(state.input.ca_reduction.details.mapped(), 0.0f);
  const auto first = run(state, pixels, w, h);
  const auto second = run(state, pixels, w, h);
  EXPECT_EQ(first, second);
  for (float v : first) ASSERT_TRUE(std::isfinite(v));
  // Away from the edge nothing changes.
  for (int x : {4, 60}) {
    const std::size_t i = 4 * (static_cast<std::size_t>(h / 2) * w + x);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(first[i + c], pixels[i + c], 2e-3f);
  }
}

namespace {

double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// sRGB-encoded colour of CIE L*a*b* (D65), clamped to [0, 1].
std::array<double, 3> rgb_of_lab(const std::array<double, 3>& lab) {
  const double fy = (lab[0] + 16.0) / 116.0, fx = lab[1] / 500.0 + fy, fz = fy - lab[2] / 200.0;
  auto finv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
  const double x = finv(fx) * 0.95047, y = finv(fy), z = finv(fz) * 1.08883;
  const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                         0.0557 * x - 0.2040 * y + 1.0570 * z};
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double e = lin[c] > 0.0031308 ? 1.055 * std::pow(lin[c], 1.0 / 2.4) - 0.055 : 12.92 * lin[c];
    out[c] = std::clamp(e, 0.0, 1.0);
  }
  return out;
}

// Texel (x, y) of a w x h float RGBA image read at destination texel (dx, dy) of a dw x dh frame:
// the bilinear read every resampling pass makes (first and last texels aligned, a tenth of a
// texel up and left, edges clamped).
std::array<double, 4> bilinear_at(const std::vector<float>& img, int w, int h, int dw, int dh, int dx, int dy) {
  if (w == dw && h == dh) {
    const float* t = &img[4 * (static_cast<std::size_t>(dy) * w + dx)];
    return {t[0], t[1], t[2], t[3]};
  }
  const double px = static_cast<double>(dx) / std::max(dw - 1, 1) * (w - 1) - 0.1;
  const double py = static_cast<double>(dy) / std::max(dh - 1, 1) * (h - 1) - 0.1;
  const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
  const double a = px - ix, b = py - iy;
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return static_cast<double>(img[4 * (static_cast<std::size_t>(y) * w + x) + c]);
  };
  std::array<double, 4> out{};
  for (int c = 0; c < 4; ++c)
    out[c] = (1 - a) * (1 - b) * at(ix, iy, c) + a * (1 - b) * at(ix + 1, iy, c) + (1 - a) * b * at(ix, iy + 1, c) +
             a * b * at(ix + 1, iy + 1, c);
  return out;
}

std::vector<float> random_pixels(std::mt19937& rng, int w, int h, float lo, float hi) {
  std::uniform_real_distribution<float> value(lo, hi);
  std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
  for (float& v : pixels) v = value(rng);
  return pixels;
}

// Half floats of the defringe's mask plane, both ways (normal numbers and zero; the values the
// tests write are all exact halves).
float from_half(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                        : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -magnitude : magnitude;
}
std::uint16_t to_half(float v) {
  if (v == 0.0f) return 0;
  int exponent = 0;
  const float m = std::frexp(v, &exponent);  // v = m 2^exponent, m in [0.5, 1)
  const auto mantissa = static_cast<std::uint16_t>(std::lround(std::ldexp(m, 11)) - 1024);
  return static_cast<std::uint16_t>(((exponent + 14) << 10) | mantissa);
}

constexpr int kStrip = 16;
int stride_of(int w) { return (w + kStrip - 1) / kStrip * kStrip; }

std::shared_ptr<tessaran::MemoryHolder> buffer_of(const void* data, std::size_t length) {
  return tessaran::MemoryHolder::Make(colour_queue(), data, length);
}
template <typename T>
std::vector<T> contents(const std::shared_ptr<tessaran::MemoryHolder>& buffer, std::size_t count) {
  std::vector<T> out(count);
  EXPECT_EQ(buffer->get_contents(out.data(), count * sizeof(T)).value(), 0);
  return out;
}

// A strip pass of the stage run alone over strips x lines work items.
void run_strips(const char* kernel, std::uint64_t strips, std::uint64_t lines,
                const std::function<void(tessaran::CommandEncoder&)>& bind) {
  tessaran::StripFunction(colour_queue(), kernel, true, "").execute([&](tessaran::CommandEncoder& encoder) {
    bind(encoder);
    return tessaran::CommandEncoder::Size{strips, lines, 1};
  });
}

}  // namespace

// The fringe mask, its grown weights and the final chroma replacement, each against the formula
// computed on the host: widths that end in a partial strip, and for the final pass working
// sizes of the frame's size and smaller, read bilinearly.
TEST(CAReduction, PassesMatchTheirFormulas) {
  std::mt19937 rng(27);
  struct Size {
    int w, h, ww, wh;
  };
  for (const Size size : {Size{37, 9, 37, 9}, Size{53, 17, 19, 7}, Size{16, 4, 16, 4}, Size{70, 11, 23, 4}}) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " over " << size.ww << "x" << size.wh);
    // The final pass: the weights span the whole smoothstep, and some strips lie wholly below
    // it (the average is skipped there).
    const auto source = random_pixels(rng, size.w, size.h, 0.0f, 1.0f);
    const auto average = random_pixels(rng, size.ww, size.wh, 0.0f, 1.0f);
    const int wstride = stride_of(size.ww);
    std::vector<float> weights(4 * static_cast<std::size_t>(size.ww) * size.wh, 0.0f);
    std::vector<float> weight_plane(static_cast<std::size_t>(wstride) * size.wh, -1.0f);
    std::uniform_real_distribution<float> spread(0.3f, 1.1f);
    for (int y = 0; y < size.wh; ++y)
      for (int x = 0; x < size.ww; ++x) {
        const float v = y % 3 == 1 ? 0.2f : spread(rng);
        weights[4 * (static_cast<std::size_t>(y) * size.ww + x)] = v;
        weight_plane[static_cast<std::size_t>(y) * wstride + x] = v;
      }
    auto s = upload(source, size.w, size.h), a = upload(average, size.ww, size.wh);
    auto destination = blank(size.w, size.h);
    const auto weight = buffer_of(weight_plane.data(), weight_plane.size() * sizeof(float));
    run_strips("kernel_ca_reduction_strips", (size.w + kStrip - 1) / kStrip, size.h,
               [&](tessaran::CommandEncoder& encoder) {
                 encoder.bind_texture(s, 0);
                 encoder.bind_texture(destination, 1);
                 encoder.bind_memory(weight, 2);
                 encoder.bind_value(static_cast<std::int32_t>(wstride), 3);
                 encoder.bind_value(tessaran::int2{size.ww, size.wh}, 4);
                 encoder.bind_texture(a, 5);
               });
    const auto out = download(destination);
    double worst = 0.0;
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) {
        const auto p = bilinear_at(weights, size.ww, size.wh, size.w, size.h, x, y);
        const auto av = bilinear_at(average, size.ww, size.wh, size.w, size.h, x, y);
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * size.w + x);
        const float af[3] = {static_cast<float>(av[0]), static_cast<float>(av[1]), static_cast<float>(av[2])};
        const auto li = lab(&source[i]), la = lab(af);
        const double k = smooth(0.5, 1.0, p[0]);
        const auto rgb = rgb_of_lab({li[0], li[1] + (la[1] - li[1]) * k, li[2] + (la[2] - li[2]) * k});
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(out[i + c] - rgb[c]));
        ASSERT_EQ(out[i + 3], source[i + 3]) << "alpha at " << x << "," << y;
      }
    EXPECT_LE(worst, 2e-3) << "final pass";

    // The mask pass, at the working size (all three textures of one size): bright, edged
    // surroundings so that the weights are not all 0. Its plane holds half floats.
    const int w = size.ww, h = size.wh, stride = stride_of(w);
    const auto copy = random_pixels(rng, w, h, 0.0f, 1.0f);
    const auto edges = random_pixels(rng, w, h, 0.05f, 0.5f);
    const auto blurred = random_pixels(rng, w, h, 0.5f, 1.0f);
    const float amount = 0.7f, details = 0.3f;
    auto c = upload(copy, w, h), e = upload(edges, w, h), b = upload(blurred, w, h);
    const std::size_t channel = static_cast<std::size_t>(stride) * h;
    const auto mask = buffer_of(nullptr, 3 * channel * sizeof(std::uint16_t));
    run_strips("kernel_ca_reduction_overlay", stride / kStrip, h, [&](tessaran::CommandEncoder& encoder) {
      encoder.bind_texture(c, 0);
      encoder.bind_memory(mask, 1);
      encoder.bind_value(static_cast<std::int32_t>(stride), 2);
      encoder.bind_texture(e, 3);
      encoder.bind_texture(b, 4);
      encoder.bind_value(amount, 5);
      encoder.bind_value(details, 6);
    });
    const auto mask_out = contents<std::uint16_t>(mask, 3 * channel);
    worst = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < copy.size(); i += 4) {
      const double l = 0.299 * blurred[i] + 0.587 * blurred[i + 1] + 0.114 * blurred[i + 2];
      const double t = smooth(0.5, 1.0, l);
      const double ti = t * (1.0 - (t - smooth(0.0, 0.2, 1.0 - l)));
      const double m = smooth(0.2, 1.0, edges[i] + edges[i + 1] + edges[i + 2]) * ti;
      // Hue (in turns), saturation and value of the copy's texel.
      const double r = copy[i], g = copy[i + 1], bl = copy[i + 2];
      const double mx = std::max({r, g, bl}), d = mx - std::min({r, g, bl});
      double hue = 0.0;
      if (d > 0.0) {
        hue = (mx == r ? (g - bl) / d : mx == g ? (bl - r) / d + 2.0 : (r - g) / d + 4.0) / 6.0;
        if (hue < 0.0) hue += 1.0;
      }
      const double sat = mx > 0.0 ? d / mx : 0.0;
      const double luma = 0.299 * r + 0.587 * g + 0.114 * bl, lx = std::clamp(4.0 * hue, 0.0, 1.0);
      // The colour at hue 0 (red) with its saturation and value, pulled to grey by lx.
      const double q[3] = {mx + (luma - mx) * lx, mx * (1.0 - sat) + (luma - mx * (1.0 - sat)) * lx,
                           mx * (1.0 - sat) + (luma - mx * (1.0 - sat)) * lx};
      const double weight_of =
          m * std::clamp(2.0 * amount * std::clamp(1.0 - 0.7 * hue * hue * hue, 0.0, 1.0), 0.0, 1.0);
      const double sc[3] = {r, g, bl};
      const std::size_t x = i / 4 % w, y = i / 4 / w, at = y * stride + x;
      for (int ch = 0; ch < 3; ++ch) {
        const double expected = smooth(0.0, 1.0, (sc[ch] - (sc[ch] + (q[ch] - sc[ch]) * weight_of)) * details * 8.0);
        // Half floats: within half a unit in the last place of 1.
        worst = std::max(worst, std::fabs(from_half(mask_out[ch * channel + at]) - expected));
        largest = std::max(largest, expected);
      }
    }
    EXPECT_LE(worst, 5e-4) << "mask pass";
    EXPECT_GT(largest, 0.05) << "the mask pass was not exercised";
    // Past the right edge a line repeats its last texel, which the growing pass reads as the edge.
    for (int y = 0; y < h; ++y)
      for (int x = w; x < stride; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch)
          ASSERT_EQ(mask_out[ch * channel + static_cast<std::size_t>(y) * stride + x],
                    mask_out[ch * channel + static_cast<std::size_t>(y) * stride + w - 1])
              << x << "," << y;
  }
}

// The weights of the final pass: each channel of the mask grown to the largest of the 3 x 3
// texels around (edges repeated), weighted 1.1, 0.8, 1.1; against the host on frames whose width
// ends in a partial strip, one texel wide or high, and a lone bright texel in a corner.
TEST(CAReduction, WeightsGrowTheMaskByOneTexel) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(0, 1023);
  struct Case {
    int w, h;
    bool corner;
  };
  for (const Case cs : {Case{37, 9, false}, Case{16, 5, false}, Case{1, 7, false}, Case{21, 1, false},
                        Case{33, 6, true}}) {
    SCOPED_TRACE(testing::Message() << cs.w << "x" << cs.h << (cs.corner ? " corner" : ""));
    const int stride = stride_of(cs.w);
    const std::size_t channel = static_cast<std::size_t>(stride) * cs.h;
    std::vector<float> values(3 * channel, 0.0f);
    for (int ch = 0; ch < 3; ++ch)
      for (int y = 0; y < cs.h; ++y)
        for (int x = 0; x < stride; ++x) {
          float& v = values[ch * channel + static_cast<std::size_t>(y) * stride + x];
          // Lanes past the edge repeat the last texel, as the mask pass writes them.
          if (x >= cs.w) v = values[ch * channel + static_cast<std::size_t>(y) * stride + cs.w - 1];
          else if (cs.corner) v = (x == cs.w - 1 && y == 0) ? 0.75f : 0.0f;
          else v = static_cast<float>(level(rng)) / 1024.0f;
        }
    std::vector<std::uint16_t> halves(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) halves[i] = to_half(values[i]);
    const auto mask = buffer_of(halves.data(), halves.size() * sizeof(std::uint16_t));
    const auto weight = buffer_of(nullptr, channel * sizeof(float));
    run_strips("kernel_ca_reduction_weight", stride / kStrip, cs.h, [&](tessaran::CommandEncoder& encoder) {
      encoder.bind_memory(mask, 0);
      encoder.bind_value(static_cast<std::int32_t>(stride), 1);
      encoder.bind_value(tessaran::int2{cs.w, cs.h}, 2);
      encoder.bind_memory(weight, 3);
    });
    const auto out = contents<float>(weight, channel);
    const float factors[3] = {1.1f, 0.8f, 1.1f};
    for (int y = 0; y < cs.h; ++y)
      for (int x = 0; x < cs.w; ++x) {
        double expected = 0.0;
        for (int ch = 0; ch < 3; ++ch) {
          float grown = 0.0f;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int qx = std::clamp(x + dx, 0, cs.w - 1), qy = std::clamp(y + dy, 0, cs.h - 1);
              grown = std::max(grown, values[ch * channel + static_cast<std::size_t>(qy) * stride + qx]);
            }
          expected += factors[ch] * grown;
        }
        ASSERT_NEAR(out[static_cast<std::size_t>(y) * stride + x], expected, 1e-5) << x << "," << y;
      }
  }
}

// The chroma average is made only in the tiles whose texels the final pass may read: those next
// to a fringe, and for the pass along the lines those within the reach of the column pass's
// window as well. What comes back is what the average over the whole working frame gives, texel
// for texel: a tile left out that the final pass reads shows as a step along the tile's border.
// Highlights of several sizes with purple rims of one to three texels lie across the tiles'
// borders (32 texels along a pass, 16 across), at the frame's own size and analysed at a third
// of it (where the final pass reads the weights and the average bilinearly), with the window of
// Details at its default and at its top.
TEST(CAReduction, TiledAverageIsTheWholeFrameAverage) {
  struct Case {
    int w, h;
    float basic_size, details;
  };
  for (const Case c : {Case{211, 150, 720.0f, 50.0f}, Case{211, 150, 720.0f, 100.0f}, Case{331, 243, 81.0f, 50.0f},
                       Case{331, 243, 81.0f, 100.0f}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " basic " << c.basic_size << " details " << c.details);
    std::vector<float> pixels;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        float p[4] = {0.1f + 0.2f * x / c.w, 0.15f, 0.1f + 0.2f * y / c.h, 1.0f};
        for (int k = 0; k < 7; ++k) {
          const double cx = c.w * (0.1 + 0.13 * k), cy = c.h * (0.12 + 0.12 * k), r = 2.0 + 1.5 * k;
          const double d = std::hypot(x - cx, y - cy);
          if (d < r) p[0] = p[1] = p[2] = 1.0f;
          else if (d < r + 1 + k % 3) p[0] = 0.55f, p[1] = 0.18f, p[2] = 0.72f;
        }
        pixels.insert(pixels.end(), p, p + 4);
      }
    State state = enabled_state();
    state.input.ca_reduction.basic_size = c.basic_size;
    state.input.ca_reduction.details.value = c.details;
    const auto tiled = run(state, pixels, c.w, c.h);
    auto destination = blank(c.w, c.h);
    CAReductionKernel whole(colour_queue(), State{}, upload(pixels, c.w, c.h), destination, true);
    whole.update(state);
    whole.set_whole_average(true);
    whole.process();
    const auto want = download(destination);
    ASSERT_EQ(tiled.size(), want.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < want.size(); ++i) moved += std::fabs(want[i] - pixels[i]) > 0.02f;
    ASSERT_GT(moved, 100u) << "no fringe was taken";
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(tiled[i], want[i]) << "texel " << i / 4 % c.w << "," << i / 4 / c.w << " channel " << i % 4;
  }
}

// The chroma average is made only in the tiles next to a fringe, and the working textures come
// from the shared pool holding whatever an earlier frame left: a frame comes back texel for texel
// the same after a frame full of fringes and of values that are not finite, and the same as on a
// fresh pool. The highlight's corner moves over the tiles' borders (16 and 32 texels), so that
// tiles are made for a fringe that lies only in their margins.
TEST(CAReduction, EarlierFramesDoNotShowThroughTheSkippedTiles) {
  const int w = 150, h = 90;
  std::mt19937 rng(11);
  auto noisy = random_pixels(rng, w, h, 0.0f, 1.0f);
  for (std::size_t i = 0; i < noisy.size(); i += 97) noisy[i] = i % 2 ? INFINITY : NAN;
  struct Corner {
    int x, y;
  };
  std::vector<Corner> corners;
  for (int step = 0; step < 12; ++step) corners.push_back({27 + 3 * step, 20 + 3 * step});
  for (const Corner corner : corners) {
    SCOPED_TRACE(testing::Message() << "highlight to " << corner.x << "," << corner.y);
    std::vector<float> fringe;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A highlight in one corner with a purple fringe, a dark, slowly changing rest.
        const bool light = x < corner.x && y < corner.y, edge = !light && x < corner.x + 2 && y < corner.y + 2;
        if (light) fringe.insert(fringe.end(), {1.0f, 1.0f, 1.0f, 1.0f});
        else if (edge) fringe.insert(fringe.end(), {0.55f, 0.18f, 0.72f, 1.0f});
        else fringe.insert(fringe.end(), {0.1f + 0.2f * x / w, 0.15f, 0.1f + 0.2f * y / h, 1.0f});
      }
    tessaran::working_pool().clear();
    const auto fresh = run(enabled_state(), fringe, w, h);
    const std::size_t probe = 4 * (static_cast<std::size_t>(corner.y + 1) * w + corner.x + 1);
    const auto before = lab(&fringe[probe]), after = lab(&fresh[probe]);
    ASSERT_LT(std::hypot(after[1], after[2]), 0.8 * std::hypot(before[1], before[2])) << "no fringe was taken";
    run(enabled_state(), noisy, w, h);
    const auto again = run(enabled_state(), fringe, w, h);
    for (std::size_t i = 0; i < fresh.size(); ++i)
      ASSERT_EQ(again[i], fresh[i]) << "texel " << i / 4 % w << "," << i / 4 / w << " channel " << i % 4;
  }
}
