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
#include "gpu/RgbaPlane.h"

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

// One pass run alone on a source of w x h and two further inputs of ww x wh (textures for the
// mask pass, plane copies of them for the final pass, as the stage binds them).
std::vector<float> run_pass(const char* kernel, const std::vector<float>& source, int w, int h,
                            const std::vector<float>& second, const std::vector<float>& third, int ww, int wh,
                            bool planes, const std::function<void(tessaran::CommandEncoder&)>& more) {
  auto s = upload(source, w, h), p = upload(second, ww, wh), a = upload(third, ww, wh);
  auto destination = blank(w, h);
  const auto p_plane = tessaran::RgbaPlane::Of(colour_queue(), p, true, "");
  const auto a_plane = tessaran::RgbaPlane::Of(colour_queue(), a, true, "");
  tessaran::StripKernel(colour_queue(), kernel, s, destination,
                        [&](tessaran::CommandEncoder& encoder) {
                          if (planes) {
                            p_plane.bind(encoder, 2);
                            a_plane.bind(encoder, 5);
                          } else {
                            encoder.bind_texture(p, 2);
                            encoder.bind_texture(a, 3);
                          }
                          if (more) more(encoder);
                        },
                        true)
      .process();
  return download(destination);
}

}  // namespace

// The fringe mask and the final chroma replacement, each against the formula computed on the
// host: widths that end in a partial strip, and for the final pass working textures of the
// frame's size and smaller, read bilinearly.
TEST(CAReduction, PassesMatchTheirFormulas) {
  std::mt19937 rng(27);
  struct Size {
    int w, h, ww, wh;
  };
  for (const Size size : {Size{37, 9, 37, 9}, Size{53, 17, 19, 7}, Size{16, 4, 16, 4}, Size{70, 11, 23, 4}}) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " over " << size.ww << "x" << size.wh);
    // The final pass: the mask's weighted sum spans the whole smoothstep.
    const auto source = random_pixels(rng, size.w, size.h, 0.0f, 1.0f);
    const auto mask = random_pixels(rng, size.ww, size.wh, 0.1f, 0.6f);
    const auto average = random_pixels(rng, size.ww, size.wh, 0.0f, 1.0f);
    const auto out =
        run_pass("kernel_ca_reduction_strips", source, size.w, size.h, mask, average, size.ww, size.wh, true, {});
    double worst = 0.0;
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) {
        const auto p = bilinear_at(mask, size.ww, size.wh, size.w, size.h, x, y);
        const auto a = bilinear_at(average, size.ww, size.wh, size.w, size.h, x, y);
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * size.w + x);
        const float av[3] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
        const auto li = lab(&source[i]), la = lab(av);
        const double k = smooth(0.5, 1.0, 1.1 * p[0] + 0.8 * p[1] + 1.1 * p[2]);
        const auto rgb = rgb_of_lab({li[0], li[1] + (la[1] - li[1]) * k, li[2] + (la[2] - li[2]) * k});
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(out[i + c] - rgb[c]));
        ASSERT_EQ(out[i + 3], source[i + 3]) << "alpha at " << x << "," << y;
      }
    EXPECT_LE(worst, 2e-3) << "final pass";

    // The mask pass, at the working size (all three textures of one size): bright, edged
    // surroundings so that the weights are not all 0.
    const int w = size.ww, h = size.wh;
    const auto copy = random_pixels(rng, w, h, 0.0f, 1.0f);
    const auto edges = random_pixels(rng, w, h, 0.05f, 0.5f);
    const auto blurred = random_pixels(rng, w, h, 0.5f, 1.0f);
    const float amount = 0.7f, details = 0.3f;
    const auto mask_out = run_pass("kernel_ca_reduction_overlay", copy, w, h, edges, blurred, w, h, false,
                                   [&](tessaran::CommandEncoder& encoder) {
                                     encoder.bind_value(amount, 4);
                                     encoder.bind_value(details, 5);
                                   });
    worst = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < copy.size(); i += 4) {
      const double l = 0.299 * blurred[i] + 0.587 * blurred[i + 1] + 0.114 * blurred[i + 2];
      const double t = smooth(0.5, 1.0, l);
      const double ti = t * (1.0 - (t - smooth(0.0, 0.2, 1.0 - l)));
      const double m = smooth(0.2, 1.0, edges[i] + edges[i + 1] + edges[i + 2]) * ti;
      // Hue (in turns), saturation and value of the copy's texel.
      const double r = copy[i], g = copy[i + 1], b = copy[i + 2];
      const double mx = std::max({r, g, b}), d = mx - std::min({r, g, b});
      double hue = 0.0;
      if (d > 0.0) {
        hue = (mx == r ? (g - b) / d : mx == g ? (b - r) / d + 2.0 : (r - g) / d + 4.0) / 6.0;
        if (hue < 0.0) hue += 1.0;
      }
      const double sat = mx > 0.0 ? d / mx : 0.0;
      const double luma = 0.299 * r + 0.587 * g + 0.114 * b, lx = std::clamp(4.0 * hue, 0.0, 1.0);
      // The colour at hue 0 (red) with its saturation and value, pulled to grey by lx.
      const double q[3] = {mx + (luma - mx) * lx, mx * (1.0 - sat) + (luma - mx * (1.0 - sat)) * lx,
                           mx * (1.0 - sat) + (luma - mx * (1.0 - sat)) * lx};
      const double weight =
          m * std::clamp(2.0 * amount * std::clamp(1.0 - 0.7 * hue * hue * hue, 0.0, 1.0), 0.0, 1.0);
      const double s[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) {
        const double expected = smooth(0.0, 1.0, (s[c] - (s[c] + (q[c] - s[c]) * weight)) * details * 8.0);
        worst = std::max(worst, std::fabs(mask_out[i + c] - expected));
        largest = std::max(largest, expected);
      }
      ASSERT_EQ(mask_out[i + 3], copy[i + 3]);
    }
    EXPECT_LE(worst, 1e-4) << "mask pass";
    EXPECT_GT(largest, 0.05) << "the mask pass was not exercised";
  }
}
