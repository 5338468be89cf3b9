// The built-in colour tables as the module carries them: layout, the grey axis and primaries
// they must keep, the pairs inverting on the grey axis, and two tables against independent
// references (the published Rec.709 -> DaVinci Wide Gamut conversion, OpenColorIO's ACES 1.0
// SDR video rendering).
#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "colour/support/Cube.h"
#include "framework/assets/BuiltinLuts.h"

namespace OCIO = OCIO_NAMESPACE;
using tessaran::builtin_clut;
using tessaran::test::Rgb;

namespace {

constexpr int kEdge = 65;

// Grey axis at inputs 0, 0.125, ..., 1 for each table.
constexpr double kGrey[8][9] = {
    {0.0939, 0.2703, 0.3561, 0.4086, 0.4486, 0.4858, 0.5248, 0.5854, 0.7846},
    {0.0000, 0.0320, 0.1050, 0.2887, 0.6734, 0.9230, 0.9931, 1.0000, 1.0000},
    {0.0000, 0.1250, 0.2500, 0.3750, 0.5000, 0.6250, 0.7500, 0.8750, 1.0000},
    {0.0000, 0.1250, 0.2500, 0.3750, 0.5000, 0.6250, 0.7500, 0.8750, 1.0000},
    {0.0000, 0.0578, 0.1796, 0.2819, 0.3680, 0.4480, 0.5325, 0.6432, 1.0000},
    {0.0000, 0.1926, 0.3332, 0.5108, 0.7040, 0.8582, 0.9451, 0.9828, 0.9969},
    {0.0000, 0.0154, 0.1218, 0.2714, 0.4590, 0.6657, 0.8404, 0.9479, 1.0000},
    {0.0929, 0.2530, 0.3589, 0.4470, 0.5249, 0.5999, 0.6802, 0.7824, 1.0000}};

// Images of the primaries red, green, blue. Table 6 decodes each channel on its own, so a
// primary keeps its zero channels and its full channel decodes like grey at 1 (1.0, not the
// 0.9678 a shared rendering would give).
constexpr double kPrimaries[8][3][3] = {
    {{0.5724, 0.3703, 0.2227}, {0.4539, 0.6894, 0.0729}, {0.3651, 0.2684, 0.6610}},
    {{1.0000, 0.9496, 0.9394}, {0.9475, 1.0000, 0.9723}, {0.6105, 0.6496, 1.0000}},
    {{0.7495, 0.2492, 0.2215}, {0.5624, 0.8663, 0.4240}, {0.3142, 0.3996, 0.8627}},
    {{0.9961, 0.0000, 0.1049}, {0.0000, 0.0000, 0.0000}, {0.2475, 0.0000, 0.7939}},
    {{0.5321, 0.1789, 0.1531}, {0.4081, 0.6335, 0.3169}, {0.2348, 0.2997, 0.6296}},
    {{1.0000, 0.0000, 0.0000}, {0.0000, 1.0000, 0.0000}, {0.0000, 0.0000, 1.0000}},
    {{1.0000, 0.0000, 0.0000}, {0.0000, 1.0000, 0.0000}, {0.0000, 0.0000, 1.0000}},
    {{1.0000, 0.0929, 0.0929}, {0.0929, 1.0000, 0.0929}, {0.0929, 0.0929, 1.0000}}};

const float* entry(int table, int r, int g, int b) {
  return builtin_clut(table).data + 4 * (r + kEdge * g + kEdge * kEdge * b);
}

Rgb lookup(int table, Rgb in) {
  const auto& d = builtin_clut(table);
  return tessaran::test::trilinear(d.data, d.size, in);
}

TEST(BuiltinLuts, DescriptorsPointBehindTheirBlockHeaders) {
  const unsigned char* first = nullptr;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const auto& d = builtin_clut(k);
    EXPECT_EQ(d.enabled, 1u);
    EXPECT_EQ(d.size, 65u);
    EXPECT_EQ(d.channels, 4u);
    ASSERT_NE(d.data, nullptr);
    const auto* block = reinterpret_cast<const unsigned char*>(d.data) - 16;
    std::uint64_t header[2];
    std::memcpy(header, block, sizeof header);
    EXPECT_EQ(header[0], 65u);
    EXPECT_EQ(header[1], 4u);
    if (k == 0) first = block;
    // The blocks lie back to back in table order.
    EXPECT_EQ(block - first, static_cast<std::ptrdiff_t>(k) * 4394016);
  }
  EXPECT_EQ(builtin_clut(8).enabled, 0u);
  EXPECT_EQ(builtin_clut(tessaran::BuiltinClut::CineonInverse).data, builtin_clut(7).data);
}

TEST(BuiltinLuts, AlphaIsOneAndOutputsLieInRange) {
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const float lo = k == 0 ? 0.0729f : 0.0f, hi = k == 0 ? 0.7854f : 1.0f;
    float seen_lo = 2.0f, seen_hi = -1.0f;
    int bad_alpha = 0, non_finite = 0;
    const float* data = builtin_clut(k).data;
    for (int i = 0; i < kEdge * kEdge * kEdge; ++i) {
      for (int c = 0; c < 3; ++c) {
        // NaN would slip past the range below (every comparison with it is false).
        non_finite += !std::isfinite(data[4 * i + c]);
        seen_lo = std::min(seen_lo, data[4 * i + c]);
        seen_hi = std::max(seen_hi, data[4 * i + c]);
      }
      bad_alpha += data[4 * i + 3] != 1.0f;
    }
    EXPECT_EQ(non_finite, 0);
    EXPECT_EQ(bad_alpha, 0);
    EXPECT_GE(seen_lo, lo - 1e-4f);
    EXPECT_LE(seen_hi, hi + 1e-4f);
  }
}

TEST(BuiltinLuts, GreyAxisAndPrimariesKeepTheirImages) {
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    for (int i = 0; i < 9; ++i) {
      const float* e = entry(k, 8 * i, 8 * i, 8 * i);
      // Table 4 at 0.125 is moved slightly so that its pair inverts as the GPU interpolates
      // (the inverse table bends sharply there).
      const double tolerance = (k == 4 && i == 1) ? 1.5e-3 : 1e-3;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], kGrey[k][i], tolerance) << "grey " << i;
    }
    for (int p = 0; p < 3; ++p) {
      int index[3] = {0, 0, 0};
      index[p] = 64;
      const float* e = entry(k, index[0], index[1], index[2]);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], kPrimaries[k][p][c], 1e-3) << "primary " << p;
    }
  }
}

TEST(BuiltinLuts, PairsInvertOnTheGreyAxis) {
  // working -> stream -> working: tables 0/1, 2/3, 4/5 and, for Cineon, 7 then 6.
  const int pairs[4][2] = {{0, 1}, {2, 3}, {4, 5}, {7, 6}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    for (int i = 0; i < kEdge; ++i) {
      const double v = i / 64.0;
      const Rgb back = lookup(pair[1], lookup(pair[0], {v, v, v}));
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], v, 3e-3) << "at " << v;
    }
  }
  // The example of the pair's own description: table 1 at 0.4486 gives 0.5.
  EXPECT_NEAR(lookup(1, {0.4486, 0.4486, 0.4486})[1], 0.5, 1e-3);
}

// Rec.709 -> DaVinci Wide Gamut from the published chromaticities, both with D65 white.
std::array<std::array<double, 3>, 3> rec709_to_dwg() {
  auto npm = [](const double (&xy)[4][2]) {
    // Solve for the scale of each primary's XYZ so that RGB 1,1,1 is the white point.
    double p[3][3];
    for (int j = 0; j < 3; ++j) {
      p[0][j] = xy[j][0] / xy[j][1];
      p[1][j] = 1.0;
      p[2][j] = (1 - xy[j][0] - xy[j][1]) / xy[j][1];
    }
    const double w[3] = {xy[3][0] / xy[3][1], 1.0, (1 - xy[3][0] - xy[3][1]) / xy[3][1]};
    // Cramer's rule.
    auto det = [](double m[3][3]) {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(p);
    std::array<std::array<double, 3>, 3> out{};
    for (int j = 0; j < 3; ++j) {
      double q[3][3];
      std::memcpy(q, p, sizeof q);
      for (int i = 0; i < 3; ++i) q[i][j] = w[i];
      const double s = det(q) / d;
      for (int i = 0; i < 3; ++i) out[i][j] = p[i][j] * s;
    }
    return out;
  };
  const double r709[4][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
  const double dwg[4][2] = {{0.8000, 0.3130}, {0.1682, 0.9877}, {0.0790, -0.1155},
                            {0.3127, 0.3290}};
  const auto a = npm(r709), b = npm(dwg);
  // b^-1 * a by Gauss-Jordan.
  double m[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      m[i][j] = b[i][j];
      m[i][j + 3] = a[i][j];
    }
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    std::swap(m[c], m[pivot]);
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = 0; j < 6; ++j) m[r][j] -= f * m[c][j];
    }
  }
  std::array<std::array<double, 3>, 3> out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = m[i][j + 3] / m[i][i];
  return out;
}

double bt709(double l) { return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099; }
double bt709_inverse(double v) { return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45); }

TEST(BuiltinLuts, DaVinciWideGamutRec709TableIsThePublishedConversion) {
  const auto m = rec709_to_dwg();
  double worst = 0.0;
  for (int b = 0; b < kEdge; ++b)
    for (int g = 0; g < kEdge; ++g)
      for (int r = 0; r < kEdge; ++r) {
        const double lin[3] = {bt709_inverse(r / 64.0), bt709_inverse(g / 64.0),
                               bt709_inverse(b / 64.0)};
        const float* e = entry(2, r, g, b);
        for (int c = 0; c < 3; ++c) {
          const double l = m[c][0] * lin[0] + m[c][1] * lin[1] + m[c][2] * lin[2];
          worst = std::max(worst, std::fabs(e[c] - std::clamp(bt709(l), 0.0, 1.0)));
        }
      }
  EXPECT_LT(worst, 1e-5);
}

OCIO::ConstCPUProcessorRcPtr aces_sdr_video(OCIO::TransformDirection direction) {
  auto group = OCIO::GroupTransform::Create();
  for (const char* style : {"ACEScct_to_ACES2065-1",
                            "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0",
                            "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"}) {
    auto t = OCIO::BuiltinTransform::Create();
    t->setStyle(style);
    group->appendTransform(t);
  }
  return OCIO::Config::CreateRaw()->getProcessor(group, direction)->getDefaultCPUProcessor();
}

TEST(BuiltinLuts, AcesCctPairIsTheAcesSdrVideoRendering) {
  const auto render = aces_sdr_video(OCIO::TRANSFORM_DIR_FORWARD);
  const auto unrender = aces_sdr_video(OCIO::TRANSFORM_DIR_INVERSE);
  double worst_forward = 0.0, worst_inverse = 0.0;
  for (int b = 0; b < kEdge; b += 4)
    for (int g = 0; g < kEdge; g += 4)
      for (int r = 0; r < kEdge; r += 4) {
        float in[3] = {r / 64.0f, g / 64.0f, b / 64.0f};
        float rendered[3] = {in[0], in[1], in[2]};
        render->applyRGB(rendered);
        const float* e1 = entry(1, r, g, b);
        for (int c = 0; c < 3; ++c)
          worst_inverse = std::max(worst_inverse,
                                   (double)std::fabs(e1[c] - std::clamp(rendered[c], 0.0f, 1.0f)));
        float code[3] = {in[0], in[1], in[2]};
        unrender->applyRGB(code);
        const float* e0 = entry(0, r, g, b);
        for (int c = 0; c < 3; ++c) {
          // Negative AP1 values clip to linear 0, whose ACEScct code is 0.0729.
          const float expected = std::clamp(code[c], 0.0729055f, 0.7854f);
          worst_forward = std::max(worst_forward, (double)std::fabs(e0[c] - expected));
        }
      }
  EXPECT_LT(worst_inverse, 2e-3);
  EXPECT_LT(worst_forward, 2e-3);
}

}  // namespace

namespace {

// Colours of the working gamut go into DaVinci Wide Gamut and come back: table 3 converts
// in-gamut colours exactly and pulls only colours outside Rec.709 towards its primary images.
// (Next to the gamut boundary the lattice interpolates between converted and clipped entries,
// so the check keeps to the middle of the cube.)
TEST(BuiltinLuts, DaVinciWideGamutRec709PairInvertsWithinTheWorkingGamut) {
  double worst = 0.0;
  for (int b = 16; b <= 48; b += 2)
    for (int g = 16; g <= 48; g += 2)
      for (int r = 16; r <= 48; r += 2) {
        const Rgb in{r / 64.0, g / 64.0, b / 64.0};
        const Rgb back = lookup(3, lookup(2, in));
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(back[c] - in[c]));
      }
  EXPECT_LT(worst, 3e-3);
}

}  // namespace
