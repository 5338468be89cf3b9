// The colour stages of the film look on PoCL against host references: film compression, film
// expand and the colour head with its split toning and overscan mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "framework/ColorHead.h"
#include "framework/FilmCompression.h"
#include "framework/FilmExpand.h"
#include "framework/support/FrameworkTest.h"
#include "framework/support/Lab.h"

namespace tessaran {
namespace {

using test::gpu_queue;
using Rgb = std::array<double, 3>;


// ---- host forms of the blend library's modes (W3C formulas, luminance 0.299, 0.587, 0.114) ----

double lum(const Rgb& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// Moves every channel by the gap between the target luminance `l` and the current one, then pulls
// channels towards that luminance if any fell below 0 or rose above 1, keeping the luminance
// itself. For example, with l equal to lum(1.2, 0.5, 0.5) = 0.7093, the shift is zero; the maximum
// 1.2 is over 1, so each channel's distance from 0.7093 is scaled by 0.2907 / 0.4907 ≈ 0.592,
// which gives red 1.0 and green and blue ≈ 0.585.
Rgb setlum(Rgb c, double l) {
  const double d = l - lum(c);
  for (double& v : c) v += d;
  const double L = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  // The 1e-6 margins skip the pull when all channels sit on the luminance, where the scale would
  // divide by almost zero.
  if (n < 0 && L - n > 1e-6)
    for (double& v : c) v = L + (v - L) * L / (L - n);
  if (x > 1 && x - L > 1e-6)
    for (double& v : c) v = L + (v - L) * (1 - L) / (x - L);
  return c;
}

// Blend of `overlay` over `base` (alpha `alpha`) with layer opacity `o`, then weighed by `o`
// again, as the library's blend does.
Rgb blend(const Rgb& base, double alpha, const Rgb& overlay, int mode, double o) {
  Rgb result;
  if (mode == 0) {
    // Mode 0 is a normal blend: the composite alpha is `o + alpha (1 - o)`, and a composite of
    // zero or less is divided as `a + 1` rather than by zero. Only this mode clamps to [0, 1].
    const double a = o + alpha * (1 - o);
    const double divisor = a <= 0 ? a + 1 : a;
    for (int k = 0; k < 3; ++k) result[k] = std::clamp((overlay[k] * o + base[k] * alpha * (1 - o)) / divisor, 0.0, 1.0);
  } else {
    // Mode 1 keeps the base's colour at the overlay's luminosity; any other mode (2 in these
    // tests) keeps the overlay's colour at the base's luminosity.
    const Rgb s = mode == 1 ? setlum(base, lum(overlay)) : setlum(overlay, lum(base));
    for (int k = 0; k < 3; ++k) result[k] = base[k] * (1 - o) + s[k] * o;
  }
  // The opacity counts twice: with o = 0.5 in mode 1, the first mix lands halfway to `s` and this
  // one halves that again, to a quarter of the way. With o = 0, the result is the base exactly.
  const double k = std::clamp(o, 0.0, 1.0);
  for (int i = 0; i < 3; ++i) result[i] = base[i] + k * (result[i] - base[i]);
  return result;
}

// One RGB triple of an interleaved RGBA frame, where `i` is the texel's first float; alpha is left
// out.
Rgb at(const std::vector<float>& p, std::size_t i) { return {p[i], p[i + 1], p[i + 2]}; }

// ---- film compression --------------------------------------------------------------------------

Rgb compression_reference(const Rgb& v, double alpha, const states::FilmCompression& r) {
  // `wp` is the white point as a fraction, so 100 divides the highlights by 1 and 80 lifts them by
  // 1.25 before the clamp.
  const double tone = r.impact.mapped(), t = r.range.mapped(), wp = r.white_point.value / 100.0,
               keep = r.color_density.mapped();
  const Rgb yuv{0.2125, 0.7154, 0.0721};
  // L1 is the Rec. 709 luminance of the inverted colour, clamped per channel; L2 is the luminance
  // of the colour itself, unclamped, and becomes the opacity of both blends below.
  double L1 = 0, L2 = 0;
  for (int k = 0; k < 3; ++k) {
    L1 += std::clamp(1 - v[k], 0.0, 1.0) * yuv[k];
    L2 += v[k] * yuv[k];
  }
  // A Gaussian over 1 - 1.5 L1², centred at 1.6 - t² with width 0.4 + t², and then smoothstepped
  // into `w`. The range setting thus shifts and widens the band of brightness that the roll-off
  // touches.
  const double d = ((1 - 1.5 * L1 * L1) - (1.6 - t * t)) / (0.4 + t * t);
  const double g = std::exp(-0.5 * d * d);
  const double w = g * g * (3 - 2 * g);
  Rgb h;
  for (int k = 0; k < 3; ++k)
    h[k] = std::clamp(std::clamp(v[k] * std::pow(std::max(v[k], 0.0), 3.5 * tone), 0.0, 1.0) / wp, 0.0, 1.0);
  const Rgb hl = blend(v, alpha, h, 1, L2), hn = blend(v, alpha, h, 0, L2);
  Rgb out;
  // The density setting mixes the luminosity blend (at 0) towards the normal blend (at 1), and `w`
  // decides how far the colour moves to that mix.
  for (int k = 0; k < 3; ++k) out[k] = v[k] + ((hl[k] + (hn[k] - hl[k]) * keep) - v[k]) * std::clamp(w, 0.0, 1.0);
  return out;
}

TEST(FilmCompression, RollsOffHighlightsAsTheReference) {
  const int w = 43, h = 9;
  auto pixels = test::random_frame(w, h, 21, -0.3f, 1.3f);
  struct Case {
    float impact, white, range, density;
  };
  for (const Case& c : {Case{60, 100, 30, 50}, Case{0, 100, 30, 50}, Case{100, 80, 70, 0}, Case{35, 120, 0, 100}}) {
    // The four impacts differ, so the impact alone names each case.
    SCOPED_TRACE(c.impact);
    State state;
    auto& r = state.film_compression;
    r.impact.value = c.impact;
    r.white_point.value = c.white;
    r.range.value = c.range;
    r.color_density.value = c.density;
    FilmCompression stage(gpu_queue(), state);
    const auto out = test::run_stage(stage, pixels, w, h);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      // Negative channels raised to a power were no number before; they stay finite now.
      const Rgb e = compression_reference(at(pixels, i), pixels[i + 3], r);
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(out[i + k])) << i;
        ASSERT_NEAR(out[i + k], e[k], 2e-5) << i << " " << k;
      }
      // The stage writes alpha 1 whatever the input alpha, although the reference still blends
      // with the input alpha.
      ASSERT_EQ(out[i + 3], 1.0f);
    }
  }
}

// ---- film expand -------------------------------------------------------------------------------

TEST(FilmExpand, StretchesBetweenTheBlackAndWhitePoints) {
  const int w = 37, h = 5;
  auto pixels = test::random_frame(w, h, 3, -0.2f, 1.2f);
  pixels[0] = 0.3f;  // exactly at the point where both ranges meet
  struct Case {
    float blacks, whites, impact;
    int mode;
  };
  // With equal points (30, 30) the stretch becomes a step, where values above 0.3 go to 1 and the
  // rest to 0. The texel set to exactly 0.3 checks which side the boundary lands on. Points of -20
  // and 120 reach outside [0, 1], impact 0 must leave the frame unchanged, and mode 1 is the
  // luminosity blend.
  for (const Case& c : {Case{10, 90, 1, 0}, Case{0, 100, 1, 0}, Case{30, 30, 1, 0}, Case{-20, 120, 0.5f, 0},
                        Case{5, 80, 1, 1}, Case{10, 90, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.blacks << " " << c.whites << " " << c.impact << " " << c.mode);
    State state;
    state.expand.blacks.value = c.blacks;
    state.expand.whites.value = c.whites;
    state.expand.value.impact = c.impact;
    state.expand.value.mode = c.mode;
    FilmExpandKernel stage(gpu_queue(), state);
    const auto out = test::run_stage(stage, pixels, w, h);
    // The division is done in float and then widened, so that 30 / 30 compares equal exactly as it
    // does in the stage.
    const double bp = c.blacks / 100.0f, wp = c.whites / 100.0f;  // as the stage gets them
    for (std::size_t i = 0; i < out.size(); i += 4) {
      Rgb e;
      for (int k = 0; k < 3; ++k) {
        const double v = pixels[i + k];
        // For example, with points 10 and 90 a value of 0.5 maps to (0.5 - 0.1) / 0.8 = 0.5.
        e[k] = wp == bp ? (v > bp ? 1.0 : 0.0) : std::clamp((v - bp) / (wp - bp), 0.0, 1.0);
      }
      const Rgb expected = blend(at(pixels, i), pixels[i + 3], e, c.mode, c.impact);
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(out[i + k])) << i;
        ASSERT_NEAR(out[i + k], expected[k], 2e-6) << i << " " << k;
      }
      // Unlike film compression, the expand carries alpha through untouched.
      ASSERT_EQ(out[i + 3], pixels[i + 3]);
    }
  }
}

// ---- colour head -------------------------------------------------------------------------------

Rgb white_balance(const Rgb& rgb, double t1) {
  // The temperature moves the white's chromaticity x away from 0.31271, by 0.1 per unit when it is
  // negative and by 0.05 when it is positive. The daylight-locus quadratic then gives y.
  const double x = 0.31271 - t1 * (t1 < 0 ? 0.1 : 0.05);
  const double y = 2.87 * x - 3 * x * x - 0.27509507;
  const double X = x / y, Y = 1, Z = (1 - x - y) / y;
  // Per-cone gains: the ratio of the fixed white's cone response to the response of the moved
  // white.
  const Rgb balance{0.949237 / (0.7328 * X + 0.4296 * Y - 0.1624 * Z), 1.03542 / (-0.7036 * X + 1.6975 * Y + 0.0061 * Z),
                    1.08728 / (0.0030 * X + 0.0136 * Y + 0.9834 * Z)};
  const double A[3][3] = {{0.390405, 0.549941, 0.00892632}, {0.0708416, 0.963172, 0.00135775},
                          {0.0231082, 0.128021, 0.936245}};
  const double B[3][3] = {{2.85847, -1.62879, -0.024891}, {-0.210182, 1.1582, 0.000324281},
                          {-0.041812, -0.118169, 1.06867}};
  Rgb lms, out;
  // `A` takes RGB to cone space, where the gains apply, and `B` brings the result back, clamped to
  // [0, 1]. At temperature 0 the round trip is close to the identity, but not exactly.
  for (int i = 0; i < 3; ++i) lms[i] = (A[i][0] * rgb[0] + A[i][1] * rgb[1] + A[i][2] * rgb[2]) * balance[i];
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(B[i][0] * lms[0] + B[i][1] * lms[1] + B[i][2] * lms[2], 0.0, 1.0);
  return out;
}

// ---- Lab, the way the colour head's exposure preservation goes through it (its constants) -------

using test::lab_to_rgb;
using test::rgb_to_lab;

// The colour head on the host. Without `lab` the exposure preservation is left out: its Lab
// round trip is then the identity up to rounding and the clamp to [0, 1]. With it, each of its
// two steps goes to Lab, moves the lightness towards the source's and comes back.
Rgb color_head_reference(const Rgb& rgb, const states::Print& p, bool lab = false) {
  // The target lightness comes from the unfiltered input once, so both preservation steps pull
  // towards the same value.
  const double source_lightness = rgb_to_lab(rgb)[0];
  const double preserve = p.color_head.preserve_exposure.mapped();
  const auto preserved = [&](Rgb v) {
    if (!lab) {
      for (double& c : v) c = std::clamp(c, 0.0, 1.0);
      return v;
    }
    Rgb l = rgb_to_lab(v);
    l[0] += (source_lightness - l[0]) * preserve;
    return lab_to_rgb(l);
  };
  const auto& head = p.color_head;
  const double y = head.yellow.mapped(), m = head.magenta.mapped(), c = head.cyan.mapped();
  // Each filter adds a weighted sum of cyan, magenta and yellow over 765 (3 × 255). For example,
  // cyan 1 on grey 0.5 gives red 0.5 + 226 / 765 ≈ 0.795.
  const Rgb filter{(226 * c + 28 * m + 6 * y) / 765.0, (52 * c + 231 * m + 28 * y) / 765.0,
                   (21 * c + 28 * m + 227 * y) / 765.0};
  Rgb r;
  for (int k = 0; k < 3; ++k) r[k] = rgb[k] + filter[k];
  r = preserved(r);
  // Preserve density selects the colour blend, which keeps the source's luminosity; otherwise the
  // blend is normal. This first blend is at full opacity.
  const int mode = head.preserve_density ? 2 : 0;
  r = blend(rgb, 1.0, r, mode, 1.0);
  // The Rec. 709 luminance of the filtered colour sets three Gaussian weights: shadows centred at
  // -0.05 (width 0.3), midtones at 0.5 and highlights at 1.0 (width 0.2 each).
  const double u = 0.2125 * r[0] + 0.7154 * r[1] + 0.0721 * r[2];
  const auto weight = [&](double mu, double s) { return std::exp(-0.5 * ((u - mu) / s) * ((u - mu) / s)); };
  // With toning off, the temperatures are 0, but the white balance still runs, because the stage
  // does the same.
  const double on = p.toning.enabled ? 1 : 0;
  const Rgb S = white_balance(r, p.toning.shadows.mapped() * on), M = white_balance(r, p.toning.midtones.mapped() * on),
            H = white_balance(r, p.toning.highlights.mapped() * on);
  Rgb t;
  for (int k = 0; k < 3; ++k) {
    // The steps run in the order midtones, shadows, highlights, each clamped before the next.
    t[k] = std::clamp(r[k] + (M[k] - r[k]) * weight(0.5, 0.2), 0.0, 1.0);
    t[k] = std::clamp(t[k] + (S[k] - t[k]) * weight(-0.05, 0.3), 0.0, 1.0);
    t[k] = std::clamp(t[k] + (H[k] - t[k]) * weight(1.0, 0.2), 0.0, 1.0);
  }
  // Without `lab`, the only clamp already came after the filter, so this second preservation adds
  // nothing there.
  if (lab) t = preserved(t);
  return blend(rgb, 1.0, t, mode, head.blending.opacity.mapped());
}

double lab_lightness(const Rgb& rgb) {
  // The sRGB decode, the Rec. 709 luminance Y and CIE L*, with its linear segment below 0.008856.
  // This check does not use the test's own Lab helpers.
  const auto decode = [](double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; };
  const double Y = 0.2126 * decode(rgb[0]) + 0.7152 * decode(rgb[1]) + 0.0722 * decode(rgb[2]);
  return Y > 0.008856 ? 116 * std::cbrt(Y) - 16 : 903.3 * Y;
}

// The filter arguments run from -1 to 1 and are stored ×50; the preservation runs from 0 to 1 and
// is stored ×100. Every other setting keeps its default.
State color_head_state(float yellow, float magenta, float cyan, float preserve) {
  State state;
  auto& head = state.print_options.color_head;
  head.yellow.value = yellow * 50.0f;
  head.magenta.value = magenta * 50.0f;
  head.cyan.value = cyan * 50.0f;
  head.preserve_exposure.value = preserve * 100.0f;
  return state;
}

TEST(ColorHead, CyanFilterOnGrey) {
  // Cyan +1 adds its complement (226, 52, 21) / 255 / 3 to mid grey, -1 takes it away; the
  // toning steps still run at temperature 0, which is close to (not exactly) neutral.
  for (float cyan : {1.0f, -1.0f}) {
    SCOPED_TRACE(cyan);
    State state = color_head_state(0, 0, cyan, 0);
    ColorHeadKernel stage(gpu_queue(), state);
    // A single-texel frame is enough here. The looser 2e-3 against the plain complement covers the
    // toning's slight non-neutrality, and the full reference must agree to 1e-4.
    const auto out = test::run_stage(stage, {0.5f, 0.5f, 0.5f, 1.0f}, 1, 1);
    const Rgb complement{226 / 765.0, 52 / 765.0, 21 / 765.0};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], 0.5 + cyan * complement[k], 2e-3) << k;
    const Rgb expected = color_head_reference({0.5, 0.5, 0.5}, state.print_options);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], expected[k], 1e-4) << k;
  }
}

// Toning that moves shadows, midtones and highlights apart, blended at 70 %.
State toned_at_impact_70(State state) {
  state.print_options.toning.enabled = true;
  state.print_options.toning.shadows.value = 60;
  state.print_options.toning.midtones.value = -40;
  state.print_options.toning.highlights.value = 80;
  state.print_options.color_head.blending.opacity.value = 70;
  return state;
}

TEST(ColorHead, FiltersAndTonesAsTheReference) {
  const int w = 29, h = 7;
  // Inputs in [0.02, 0.98] keep the unclamped reference away from the clamps at 0 and 1.
  const auto pixels = test::random_frame(w, h, 17, 0.02f, 0.98f);
  struct Case {
    const char* name;
    State state;
  };
  std::vector<Case> cases{{"filters", color_head_state(0.3f, -0.6f, 0.8f, 0)}};
  State toned = toned_at_impact_70(color_head_state(-0.2f, 0.1f, 0.0f, 0));
  cases.push_back({"toned, impact 70", toned});
  State off = toned;
  off.print_options.toning.enabled = false;
  cases.push_back({"toning switched off", off});
  State density = color_head_state(0.5f, 0.5f, -0.5f, 0);
  density.print_options.color_head.preserve_density = true;
  cases.push_back({"preserve density", density});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorHeadKernel stage(gpu_queue(), c.state);
    const auto out = test::run_stage(stage, pixels, w, h);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      const Rgb expected = color_head_reference(at(pixels, i), c.state.print_options);
      // The reference leaves out the Lab round trip, whose four-digit matrices move dark
      // colours by up to a few 1e-4.
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[i + k], expected[k], 1e-3) << i << " " << k;
      ASSERT_EQ(out[i + 3], pixels[i + 3]);
      if (c.state.print_options.color_head.preserve_density) {
        // The colour blend hands the source's luminosity (0.299 / 0.587 / 0.114 weights) through
        // to the output, to 1e-5.
        ASSERT_NEAR(lum(at(out, i)), lum(at(pixels, i)), 1e-5) << "colour mode keeps the luminosity";
      }
    }
  }
}

// The exposure preservation against the Lab round trip in double precision, at strengths and
// with the steps around it that move the colour far (strong filters past 1, toning, colour
// blending, impact): within half-float rounding, dark colours included.
TEST(ColorHead, PreservedExposureAsTheLabReference) {
  const int w = 37, h = 9;
  auto pixels = test::random_frame(w, h, 29, 0.0f, 1.0f);
  // Some texels below the sRGB curve's and Lab's linear segments.
  for (std::size_t i = 0; i < pixels.size(); i += 4 * 5)
    for (int k = 0; k < 3; ++k) pixels[i + k] *= 0.01f;
  struct Case {
    const char* name;
    State state;
  };
  std::vector<Case> cases{{"full, filters", color_head_state(0.3f, -0.6f, 0.8f, 1)},
                          {"half, filters past white", color_head_state(1.0f, 0.9f, 0.8f, 0.5f)},
                          {"full, filters below black", color_head_state(-1.0f, -0.9f, -0.8f, 1)}};
  State untoned_impact = color_head_state(0.7f, -0.5f, 0.6f, 0.7f);
  untoned_impact.print_options.color_head.blending.opacity.value = 60;
  cases.push_back({"untoned, impact 60", untoned_impact});
  State toned = toned_at_impact_70(color_head_state(-0.2f, 0.4f, 0.1f, 0.8f));
  cases.push_back({"toned, impact 70", toned});
  State density = color_head_state(0.5f, 0.5f, -0.5f, 1);
  density.print_options.color_head.preserve_density = true;
  cases.push_back({"preserve density", density});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorHeadKernel stage(gpu_queue(), c.state);
    const auto out = test::run_stage(stage, pixels, w, h);
    double worst = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) {
      const Rgb expected = color_head_reference(at(pixels, i), c.state.print_options, true);
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(out[i + k], expected[k], 1e-4) << i << " " << k;
        worst = std::max(worst, std::fabs(out[i + k] - expected[k]));
      }
      ASSERT_EQ(out[i + 3], pixels[i + 3]);
    }
    // The largest deviation of each case goes into the test report, next to the 1e-4 bound it must
    // stay within.
    RecordProperty(c.name, std::to_string(worst));
  }
}

TEST(ColorHead, PreservedExposureKeepsTheLightness) {
  const int w = 23, h = 5;
  const auto pixels = test::random_frame(w, h, 19, 0.2f, 0.8f);
  const State state = color_head_state(0.1f, -0.1f, 0.2f, 1);
  ColorHeadKernel stage(gpu_queue(), state);
  const auto out = test::run_stage(stage, pixels, w, h);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // At full preservation the red or blue channel must move by more than 1e-3 in total, while the
    // L* lightness stays within 0.05.
    EXPECT_GT(std::fabs(out[i] - pixels[i]) + std::fabs(out[i + 2] - pixels[i + 2]), 1e-3) << "the colour moves";
    EXPECT_NEAR(lab_lightness(at(out, i)), lab_lightness(at(pixels, i)), 0.05) << i;
  }
}

TEST(ColorHead, OutsideTheMaskTheFramePasses) {
  const int w = 16, h = 4;
  auto pixels = test::random_frame(w, h, 23, -0.2f, 1.3f);
  // Mask 0 on the left half, 1 on the right.
  std::vector<float> mask(static_cast<std::size_t>(w) * h * 4, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x)
      for (int k = 0; k < 4; ++k) mask[4 * (y * w + x) + k] = 1.0f;
  const State state = color_head_state(0.6f, 0.2f, -0.4f, 1);
  ColorHeadKernel masked(gpu_queue(), state);
  masked.set_overscan_mask(test::make_texture(mask, w, h));
  ColorHeadKernel unmasked(gpu_queue(), state);
  const auto out = test::run_stage(masked, pixels, w, h);
  const auto full = test::run_stage(unmasked, pixels, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = 4 * (y * w + x);
      // Where the mask is 0 the output equals the input in all four channels, and where it is 1 it
      // equals an unmasked run, both exactly.
      for (int k = 0; k < 4; ++k) ASSERT_EQ(out[i + k], x < w / 2 ? pixels[i + k] : full[i + k]) << x << "," << y;
    }
  // A 1 x 1 mask is no mask.
  ColorHeadKernel single(gpu_queue(), state);
  // A 1 × 1 mask of zeros, which as a mask would pass the whole frame through, is ignored: the
  // output matches the unmasked run.
  single.set_overscan_mask(test::make_flat(1, 1, 0, 0, 0, 0));
  EXPECT_EQ(test::run_stage(single, pixels, w, h), full);
}

}  // namespace
}  // namespace tessaran
