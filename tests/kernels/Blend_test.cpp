// Blend modes through "kernel_blend", against the W3C compositing formulas (written here in
// their own terms, with the library's luminance weights) on random and HDR colours.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "gpu/BlendKernel.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

using V3 = std::array<double, 3>;

double lum(const V3& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// W3C ClipColor, with its 0/0 for greys (the extreme component equals the luminance) taken
// as the limit: the colour is left as it is.
V3 clip_color(V3 c) {
  const double l = lum(c);
  const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  if (n < 0 && l - n > 1e-6)
    for (auto& v : c) v = l + (v - l) * l / (l - n);
  if (x > 1 && x - l > 1e-6)
    for (auto& v : c) v = l + (v - l) * (1 - l) / (x - l);
  return c;
}

V3 set_lum(V3 c, double l) {
  const double d = l - lum(c);
  for (auto& v : c) v += d;
  return clip_color(c);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Blends the layer (colour cs, alpha as) onto the backdrop (cb, ab) for one mode; returns
// (r, g, b, a) before the per-channel opacity is applied.
std::array<double, 4> w3c(int mode, const V3& cb, double ab, const V3& cs, double as, const std::array<double, 4>& over) {
  std::array<double, 4> r{};
  switch (mode) {
    case TSRN_Normal: {  // source-over, un-premultiplied result
      const double ao = as + ab * (1 - as);
      for (int i = 0; i < 3; ++i) r[i] = (as * cs[i] + ab * cb[i] * (1 - as)) / (ao > 0 ? ao : ao + 1);
      r[3] = ao;
      for (auto& v : r) v = clamp01(v);
      return r;
    }
    case TSRN_Luminosity:
    case TSRN_Color: {  // non-separable: Cb (1 - as) + B(Cb, Cs) as, backdrop alpha kept
      const V3 b = mode == TSRN_Luminosity ? set_lum(cb, lum(cs)) : set_lum(cs, lum(cb));
      for (int i = 0; i < 3; ++i) r[i] = cb[i] * (1 - as) + b[i] * as;
      r[3] = ab;
      return r;
    }
    case TSRN_Overlay: {  // hard-light with layers swapped, premultiplied colours, not clamped
      for (int i = 0; i < 3; ++i) {
        const double b = cb[i], s = cs[i];  // taken as premultiplied
        const double mixed = 2 * b < ab ? 2 * s * b : as * ab - 2 * (ab - b) * (as - s);
        r[i] = mixed + s * (1 - ab) + b * (1 - as);
      }
      r[3] = 1;
      return r;
    }
    case TSRN_Add:
    case TSRN_Subtract:
      for (int i = 0; i < 3; ++i) {
        const double sum = clamp01(mode == TSRN_Add ? cb[i] + cs[i] : cb[i] - cs[i]);
        r[i] = clamp01(cb[i] + (sum - cb[i]) * as);
      }
      r[3] = 1;
      return r;
    case TSRN_Mix:
    case TSRN_Min:
    case TSRN_Max: {  // darken / lighten with the layer's own colour and alpha, all four channels
      const std::array<double, 4> base{cb[0], cb[1], cb[2], ab};
      for (int i = 0; i < 4; ++i) {
        const double o = mode == TSRN_Mix ? over[i] : mode == TSRN_Min ? std::min(over[i], base[i])
                                                                        : std::max(over[i], base[i]);
        r[i] = base[i] + (o - base[i]) * as;
      }
      return r;
    }
  }
  return r;
}

struct Scene {
  cv::Mat base, overlay;
};

Scene scene(std::uint32_t seed) {
  const int w = 32, h = 24;
  Scene s{test::random_image(w, h, seed, -0.2f, 1.3f), test::random_image(w, h, seed + 1, -0.2f, 1.3f)};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> alpha(0.0f, 1.0f), grey(-0.6f, 4.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto& b = s.base.at<cv::Vec4f>(y, x);
      auto& o = s.overlay.at<cv::Vec4f>(y, x);
      b[3] = alpha(rng);
      o[3] = alpha(rng);
      // Every third row holds greys, HDR ones included, in the base, the overlay or both.
      if (y % 3 == 0) {
        const float g = grey(rng);
        if (x % 2 == 0) b = cv::Vec4f(g, g, g, b[3]);
        if (x % 3 != 1) o = cv::Vec4f(g * 0.5f, g * 0.5f, g * 0.5f, o[3]);
      }
    }
  return s;
}

TEST(Blend, EveryModeFollowsTheCompositingFormulas) {
  const Scene s = scene(21);
  const float opacity = 0.7f;
  for (int mode = 0; mode <= 8; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    auto destination = test::make(s.base.cols, s.base.rows);
    BlendKernel(test::queue(), test::upload(s.base), destination, test::upload(s.overlay), nullptr, opacity, mode)
        .process();
    cv::Mat got = test::download(destination);
    double worst = 0;
    bool finite = true;
    for (int y = 0; y < got.rows; ++y)
      for (int x = 0; x < got.cols; ++x) {
        const auto b = s.base.at<cv::Vec4f>(y, x);
        auto o = s.overlay.at<cv::Vec4f>(y, x);
        // The kernel first pre-mixes the overlay with the base by the overlay's own alpha.
        std::array<double, 4> over;
        for (int i = 0; i < 4; ++i) over[i] = b[i] + (o[i] - b[i]) * static_cast<double>(o[3]);
        const V3 cb{b[0], b[1], b[2]}, cs{over[0], over[1], over[2]};
        // The layer's alpha is the opacity; the result is then weighed against the base by it.
        auto r = w3c(mode, cb, b[3], cs, opacity, over);
        for (int i = 0; i < 3; ++i) r[i] = cb[i] + (r[i] - cb[i]) * opacity;
        const auto g = got.at<cv::Vec4f>(y, x);
        for (int i = 0; i < 4; ++i) {
          finite = finite && std::isfinite(g[i]);
          worst = std::max(worst, std::abs(g[i] - r[i]));
        }
      }
    EXPECT_TRUE(finite);
    EXPECT_LT(worst, 5e-5);  // single precision on values up to 4
  }
}

TEST(Blend, NoMaskEqualsAWhiteMaskAndOpacityZeroKeepsTheBase) {
  const Scene s = scene(5);
  auto base = test::upload(s.base), overlay = test::upload(s.overlay);
  auto white = test::upload(cv::Mat(3, 3, CV_32FC4, cv::Vec4f(1, 1, 1, 1)));
  auto a = test::make(s.base.cols, s.base.rows), b = test::make(s.base.cols, s.base.rows);
  BlendKernel(test::queue(), base, a, overlay, nullptr, 0.6f, TSRN_Luminosity).process();
  BlendKernel(test::queue(), base, b, overlay, white, 0.6f, TSRN_Luminosity).process();
  EXPECT_LT(test::max_difference(test::download(a), test::download(b)), 1e-6);

  // A half mask equals half the opacity.
  auto half = test::upload(cv::Mat(5, 4, CV_32FC4, cv::Vec4f(0.5f, 0.5f, 0.5f, 0.5f)));
  BlendKernel(test::queue(), base, a, overlay, half, 0.8f, TSRN_Mix).process();
  BlendKernel(test::queue(), base, b, overlay, nullptr, 0.4f, TSRN_Mix).process();
  EXPECT_LT(test::max_difference(test::download(a), test::download(b)), 1e-6);

  BlendKernel kernel(test::queue(), base, a, overlay, nullptr, 0.0f, TSRN_Luminosity);
  kernel.process();
  EXPECT_LT(test::max_difference(test::download(a), s.base, {}, 3), 1e-6);
}

TEST(Blend, OverlaysOfAnotherSizeAreResampledAndMissingOnesRunNothing) {
  cv::Mat base_image(16, 16, CV_32FC4, cv::Vec4f(0.2f, 0.2f, 0.2f, 1.0f));
  cv::Mat overlay_image(4, 4, CV_32FC4, cv::Vec4f(0.6f, 0.4f, 0.2f, 1.0f));
  auto destination = test::make(16, 16);
  BlendKernel blend(test::queue(), test::upload(base_image), destination, test::upload(overlay_image), nullptr, 1.0f,
                    TSRN_Normal, TSRN_Bicubic);
  blend.process();
  EXPECT_LT(test::max_difference(test::download(destination), cv::Mat(16, 16, CV_32FC4, cv::Vec4f(0.6f, 0.4f, 0.2f, 1.0f))),
            1e-6);

  auto untouched = test::upload(cv::Mat(2, 2, CV_32FC4, cv::Vec4f(9, 9, 9, 9)));
  BlendKernel empty(test::queue(), test::upload(base_image), untouched, nullptr, nullptr, 1.0f);
  empty.process();
  EXPECT_EQ(test::download(untouched).at<cv::Vec4f>(0, 0), cv::Vec4f(9, 9, 9, 9));
}

}  // namespace
}  // namespace tessaran
