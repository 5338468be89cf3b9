// The bloom stage and its emitter on PoCL: each pass against a host transcription of its
// formula, the emitter's gain and threshold, and what the stage hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "framework/FilmBloom.h"
#include "gpu/FastBlur.h"
#include "gpu/ResampleKernel.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

float luma(const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }
float mixf(float a, float b, float t) { return a + (b - a) * t; }

std::vector<float> run_pass(const char* name, const std::vector<float>& in, int w, int h,
                            const Kernel::ArgumentCallback& bind) {
  auto out = test::make_empty(w, h);
  Kernel(gpu_queue(), name, test::make_texture(in, w, h), out, bind).process();
  return test::read_pixels(out);
}

TEST(BloomPasses, ThresholdKeepsLightsAndScalesTheRestByOneMinusFalloff) {
  const int w = 16, h = 8;
  auto in = test::random_frame(w, h, 21, 0.0f, 1.2f);
  // One texel exactly at the threshold counts as above it.
  in[0] = in[1] = in[2] = 0.6f;
  for (float falloff : {0.0f, 0.3f, 1.0f}) {
    const auto out = run_pass("kernel_glowUpperThreshold", in, w, h, [&](CommandEncoder& e) {
      e.bind_value(0.6f, 2);
      e.bind_value(falloff, 3);
    });
    for (std::size_t i = 0; i < in.size(); i += 4) {
      const float k = luma(&in[i]) >= 0.6f ? 1.0f : 1.0f - falloff;
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], in[i + c] * k, 1e-6f) << falloff << " " << i;
      ASSERT_EQ(out[i + 3], in[i + 3]);
    }
  }
}

TEST(BloomPasses, InversionBrightnessAndInverseBlend) {
  const int w = 16, h = 8;
  const auto in = test::random_frame(w, h, 22, -0.5f, 1.5f);
  const auto inverse = test::random_frame(w, h, 23, -0.5f, 1.5f);
  const auto inverted = run_pass("kernel_glowReveresedEdges", in, w, h,
                                 [](CommandEncoder& e) { e.bind_value(std::uint32_t{1}, 2); });
  const auto kept = run_pass("kernel_glowReveresedEdges", in, w, h,
                             [](CommandEncoder& e) { e.bind_value(std::uint32_t{0}, 2); });
  const auto bright = run_pass("kernel_glowBrightness", in, w, h, [](CommandEncoder& e) { e.bind_value(1.375f, 2); });
  auto inverse_texture = test::make_texture(inverse, w, h);
  const auto blended = run_pass("kernel_glowBlendInverseMask", in, w, h,
                                [&](CommandEncoder& e) { e.bind_texture(inverse_texture, 2); });
  // Both as the emitter runs them, in one pass, which inverts the blurred lights it is given.
  auto lights = inverse;
  for (std::size_t i = 0; i < lights.size(); i += 4)
    for (int c = 0; c < 3; ++c) lights[i + c] = 1.0f - inverse[i + c];
  auto lights_texture = test::make_texture(lights, w, h);
  const auto both = run_pass("kernel_glowBrightnessInverseMask", in, w, h, [&](CommandEncoder& e) {
    e.bind_value(1.375f, 2);
    e.bind_texture(lights_texture, 3);
  });
  for (std::size_t i = 0; i < in.size(); i += 4) {
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = std::clamp(inverse[i + c], 0.0f, 1.0f);
    const float opacity = luma(v);
    for (int c = 0; c < 3; ++c) {
      ASSERT_NEAR(inverted[i + c], 1.0f - in[i + c], 1e-6f);
      ASSERT_EQ(kept[i + c], in[i + c]);
      ASSERT_NEAR(bright[i + c], in[i + c] * std::exp2(1.375f), 1e-5f);
      ASSERT_NEAR(blended[i + c], in[i + c] * opacity, 1e-6f);
      ASSERT_NEAR(both[i + c], in[i + c] * std::exp2(1.375f) * opacity, 1e-5f);
    }
    for (const auto* out : {&inverted, &kept, &bright, &blended, &both}) ASSERT_EQ((*out)[i + 3], in[i + 3]);
  }
}

TEST(BloomPasses, MaskBlenderWeighsByTheStrongerOfRedAndGreenEdges) {
  const int w = 16, h = 8;
  const auto in = test::random_frame(w, h, 24, 0.0f, 2.0f);
  const auto edges = test::random_frame(w, h, 25, 0.0f, 1.5f);
  auto edge_texture = test::make_texture(edges, w, h);
  const auto out =
      run_pass("kernel_glowMaskBlender", in, w, h, [&](CommandEncoder& e) { e.bind_texture(edge_texture, 2); });
  for (std::size_t i = 0; i < in.size(); i += 4) {
    const float k = std::max(edges[i], edges[i + 1]);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], in[i + c] * k, 1e-5f);
    ASSERT_EQ(out[i + 3], in[i + 3]);
  }
}

// The blend of one texel from its source colour, glow colour and lights' red and green.
void host_blend(const float* in, const float* glow, float lights_r, float lights_g, const BloomBlend& a, float* out) {
  const float l = luma(in);
  const float mask_opacity = std::clamp(std::max(lights_r, lights_g), 0.0f, 1.0f);
  const float luma_mask =
      std::clamp(1.0f - mixf(0.0f, std::pow(std::max(l, 0.0f), 0.25f), a.lights_mask_level), 0.0f, 1.0f);
  float r[3];
  for (int c = 0; c < 3; ++c) {
    const float g = std::max(glow[c] * mask_opacity * luma_mask, glow[c]);
    float v = in[c] + g;
    v = mixf(in[c], std::max(in[c], v), luma_mask);
    v = mixf(in[c], v, a.impact);
    r[c] = std::clamp(v - in[c], 0.0f, 1.0f);
  }
  const float gray = luma(r);
  for (int c = 0; c < 3; ++c) {
    out[c] = mixf(gray, r[c], a.saturation);
    if (!a.mask_view) out[c] += in[c];
  }
  out[3] = in[3];
}

TEST(BloomPasses, GlowBlenderFollowsItsSteps) {
  const int w = 21, h = 8;  // a row of one whole and one partial strip
  auto source = test::random_frame(w, h, 27, -0.1f, 1.5f);
  const auto lights = test::random_frame(w, h, 28, 0.0f, 1.5f);
  auto source_texture = test::make_texture(source, w, h), lights_texture = test::make_texture(lights, w, h);
  // The blend reads the glow as half floats (the stage's glow planes): the reference takes the
  // same values.
  auto glow_texture = test::make_texture(test::random_frame(w, h, 26, 0.0f, 1.0f), w, h, TextureDesc::rgba16float);
  const auto glow = test::read_pixels(glow_texture);
  const BloomBlend cases[] = {{false, 1.0f, 0.6f, 1.0f}, {true, 1.0f, 0.6f, 1.0f}, {false, 0.3f, 1.0f, 0.0f},
                              {false, 1.0f, 0.0f, 1.0f}};
  for (const auto& a : cases) {
    auto destination = test::make_empty(w, h);
    bloom_blend(gpu_queue(), source_texture, glow_texture, lights_texture, nullptr, destination, a);
    const auto out = test::read_pixels(destination);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      float want[4];
      host_blend(&source[i], &glow[i], lights[i], lights[i + 1], a, want);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], want[c], 2e-5f) << a.mask_view << " " << a.impact << " " << i;
      ASSERT_EQ(out[i + 3], source[i + 3]);
    }
  }
}

// sampled_color on the host: texel (x, y) of a w x h destination read from an sw x sh image,
// the texel itself at equal sizes, else bilinear with the tenth-texel shift and clamped edges.
std::array<float, 4> host_sampled(const std::vector<float>& img, int sw, int sh, int w, int h, int x, int y) {
  auto at = [&](int i, int j) { return &img[(static_cast<std::size_t>(j) * sw + i) * 4]; };
  std::array<float, 4> out{};
  if (sw == w && sh == h) {
    std::copy_n(at(x, y), 4, out.begin());
    return out;
  }
  const float px = static_cast<float>(x) / static_cast<float>(std::max(w - 1, 1)) * static_cast<float>(sw - 1) - 0.1f;
  const float py = static_cast<float>(y) / static_cast<float>(std::max(h - 1, 1)) * static_cast<float>(sh - 1) - 0.1f;
  const float fx = std::floor(px), fy = std::floor(py), a = px - fx, b = py - fy;
  const int i0 = std::clamp(static_cast<int>(fx), 0, sw - 1), i1 = std::clamp(static_cast<int>(fx) + 1, 0, sw - 1);
  const int j0 = std::clamp(static_cast<int>(fy), 0, sh - 1), j1 = std::clamp(static_cast<int>(fy) + 1, 0, sh - 1);
  for (int c = 0; c < 4; ++c)
    out[c] = (1 - a) * (1 - b) * at(i0, j0)[c] + a * (1 - b) * at(i1, j0)[c] + (1 - a) * b * at(i0, j1)[c] +
             a * b * at(i1, j1)[c];
  return out;
}

// The blend reads the lights at their (middle) size and the glow at its blur's working size as
// the bilinear enlargement to the middle size, read bilinearly at the frame's: against those
// two enlargements made on the host. The frame's size (full size, as at 1080p, and twice the
// middle, as at 2160p), odd ratios, widths that end inside a strip, heights inside a work
// item's rows, the mask view and an overscan mask of another size.
TEST(BloomPasses, GlowBlenderReadsTheGlowAndLightsAtTheirSizes) {
  struct Case {
    int w, h, mw, mh, gw, gh;
    bool mask_view, overscan;
  } cases[] = {
      {1920, 1080, 1920, 1080, 960, 540, false, false}, {1920, 1080, 1920, 1080, 960, 540, true, true},
      {200, 110, 100, 55, 50, 27, false, true},          {200, 110, 100, 55, 50, 27, true, false},
      {53, 37, 53, 37, 53, 37, true, false},             {53, 37, 26, 18, 26, 18, false, true},
      {83, 45, 41, 22, 20, 11, false, false},            {37, 70, 19, 35, 9, 17, true, true},
      {40, 30, 40, 30, 13, 7, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " lights " << c.mw << "x" << c.mh << " glow " << c.gw
                                    << "x" << c.gh << " view " << c.mask_view << " overscan " << c.overscan);
    auto source_texture = test::make_texture(test::random_frame(c.w, c.h, 61, -0.1f, 1.5f), c.w, c.h);
    auto glow_texture = test::make_texture(test::random_frame(c.gw, c.gh, 62, 0.0f, 1.2f), c.gw, c.gh,
                                           TextureDesc::rgba16float);
    auto lights_texture = test::make_texture(test::random_frame(c.mw, c.mh, 63, 0.0f, 1.5f), c.mw, c.mh,
                                             TextureDesc::rgba16float);
    const int ow = 31, oh = 17;
    auto overscan = c.overscan ? test::make_texture(test::random_frame(ow, oh, 64, 0.0f, 1.0f), ow, oh) : nullptr;
    const BloomBlend blend{c.mask_view, 0.8f, 0.7f, 0.6f};
    auto destination = test::make_empty(c.w, c.h);
    bloom_blend(gpu_queue(), source_texture, glow_texture, lights_texture, overscan, destination, blend);
    const auto out = test::read_pixels(destination);

    const auto source = test::read_pixels(source_texture), glow = test::read_pixels(glow_texture);
    const auto lights = test::read_pixels(lights_texture);
    const auto mask = overscan ? test::read_pixels(overscan) : std::vector<float>();
    std::vector<float> middle(static_cast<std::size_t>(c.mw) * c.mh * 4);
    for (int y = 0; y < c.mh; ++y)
      for (int x = 0; x < c.mw; ++x) {
        const auto v = host_sampled(glow, c.gw, c.gh, c.mw, c.mh, x, y);
        std::copy(v.begin(), v.end(), &middle[(static_cast<std::size_t>(y) * c.mw + x) * 4]);
      }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        auto g = host_sampled(middle, c.mw, c.mh, c.w, c.h, x, y);
        const auto l = host_sampled(lights, c.mw, c.mh, c.w, c.h, x, y);
        if (overscan) {
          const auto o = host_sampled(mask, ow, oh, c.w, c.h, x, y);
          for (int k = 0; k < 3; ++k) g[k] *= o[k];
        }
        const std::size_t i = (static_cast<std::size_t>(y) * c.w + x) * 4;
        float want[4];
        host_blend(&source[i], g.data(), l[0], l[1], blend, want);
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[i + k], want[k], 1e-4f) << x << "," << y;
        ASSERT_EQ(out[i + 3], source[i + 3]) << x << "," << y;
      }
  }
}

TEST(BloomEmitter, OptionsOfTheDefaults) {
  const State state;
  const auto o = bloom_emitter_options(state.bloom_options);
  EXPECT_NEAR(o.upper_threshold, 0.6f, 1e-6);
  EXPECT_NEAR(o.blur_radius, 8.4f, 1e-5);
  EXPECT_NEAR(o.brightness, 0.55f, 1e-6);
  EXPECT_NEAR(o.inverse_blur_radius, 268.8f, 1e-3);
  EXPECT_NEAR(o.falloff, 0.3f, 1e-6);
  EXPECT_NEAR(bloom_glow_radius(state.bloom_options), 25.2f, 1e-5);
  const auto e = bloom_edges_options(state.bloom_options);
  EXPECT_FLOAT_EQ(e.detail, 0.5f);
  EXPECT_FLOAT_EQ(e.smoothing, 5.0f);
  EXPECT_FLOAT_EQ(e.radius, 4.0f);
  EXPECT_FLOAT_EQ(e.edge_strength, 2.0f);
}

// On a flat frame the blurs change nothing: the light layer is the thresholded colour, scaled by
// 2^(2.5 brightness) (2^1.375 with the defaults) and by the luma of the inverted lights.
TEST(BloomEmitter, GainOfTheDefaultsOnAFlatFrame) {
  const State state;
  const auto options = bloom_emitter_options(state.bloom_options);
  const int w = 40, h = 24;
  struct Case {
    float v;
    float expected;
  } cases[] = {
      {0.8f, 0.8f * std::exp2(1.375f) * 0.2f},         // above the threshold: kept
      {0.4f, 0.4f * 0.7f * std::exp2(1.375f) * 0.72f},  // below: scaled by 1 - falloff, inverted 1 - 0.28
  };
  for (const auto& c : cases) {
    auto lights = test::make_empty(w, h, TextureDesc::rgba16float);
    FilmBloomEmitterKernel emitter(gpu_queue(), options, test::make_flat(w, h, c.v, c.v, c.v), lights);
    emitter.process();
    const auto out = test::read_pixels(lights);
    for (std::size_t i = 0; i < out.size(); i += 4)
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(out[i + k], c.expected, 2e-3f) << c.v << " " << i;
  }
}

TEST(BloomEmitter, FalloffOneKeepsOnlyLightsAtTheThreshold) {
  FilmBloomEmitterKernel::Options options;
  options.upper_threshold = 0.6f;
  options.falloff = 1.0f;
  const int w = 32, h = 16;
  std::vector<float> frame(static_cast<std::size_t>(w) * h * 4, 0.59f);
  for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = 1.0f;
  auto lights = test::make_empty(w, h, TextureDesc::rgba16float);
  FilmBloomEmitterKernel(gpu_queue(), options, test::make_texture(frame, w, h), lights).process();
  for (std::size_t i = 0; i < frame.size(); i += 4) ASSERT_EQ(test::read_pixels(lights)[i], 0.0f) << i;
}

// The masked glow against its two steps run apart: the mask blender into a full-size texture,
// then the blur. Radii whose blur works at full, half and quarter size (where the masking moves
// into the shrink), on frames that end inside a strip.
TEST(Bloom, MaskedGlowMatchesTheMaskBlenderThenTheBlur) {
  struct Case {
    int w, h;
    float radius;
  } cases[] = {{53, 37, 10.0f}, {53, 37, 25.2f}, {96, 64, 25.2f}, {96, 64, 60.0f}, {40, 30, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
    auto lights = test::make_texture(test::random_frame(c.w, c.h, 41, 0.0f, 1.5f), c.w, c.h, TextureDesc::rgba16float);
    auto edges = test::make_texture(test::random_frame(c.w, c.h, 42, 0.0f, 1.0f), c.w, c.h, TextureDesc::rgba16float);
    auto got = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    bloom_masked_glow(gpu_queue(), lights, edges, got, c.radius);

    auto masked = test::make_empty(c.w, c.h);
    Kernel(gpu_queue(), "kernel_glowMaskBlender", lights, masked, [&](CommandEncoder& e) { e.bind_texture(edges, 2); })
        .process();
    auto want = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    FastBlur(gpu_queue(), masked, want, c.radius).process();
    const auto a = test::read_pixels(got), b = test::read_pixels(want);
    // Both round the shrunk frame and the result to half floats (an ulp is 1e-3 at 1). The
    // colour only: the blend reads nothing else of the glow, whose alpha the masking leaves at
    // one.
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i % 4 == 3)
        ASSERT_EQ(a[i], 1.0f) << i;
      else
        ASSERT_NEAR(a[i], b[i], 2e-3f) << i;
    }

    // The glow left at the blur's working size, read bilinearly at the glow's size: the same
    // glow but for the half-float rounding of the enlarged copy.
    // (The bilinear resample of equal sizes filters, where a read at the glow's size does not.)
    const auto small = bloom_masked_glow_unenlarged(gpu_queue(), lights, edges, got->get_desc(), c.radius);
    auto enlarged = test::make_empty(c.w, c.h);
    if (small->get_width() != got->get_width()) ResampleKernel(gpu_queue(), small, enlarged, TSRN_Bilinear).process();
    const auto e = test::read_pixels(small->get_width() != got->get_width() ? enlarged : small);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(e[i], a[i], 1e-3f) << i;
  }
}

// The masking from the edge detector's strength planes against the masking from a texture whose
// red and green hold the same strengths: radii whose blur works at full, half and quarter size,
// widths inside a strip.
TEST(Bloom, MaskedGlowFromStrengthPlanesMatchesTheTexture) {
  struct Case {
    int w, h;
    float radius;
  } cases[] = {{53, 37, 10.0f}, {53, 37, 25.2f}, {96, 64, 25.2f}, {96, 64, 60.0f}, {40, 30, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
    auto lights = test::make_texture(test::random_frame(c.w, c.h, 43, 0.0f, 1.5f), c.w, c.h, TextureDesc::rgba16float);
    const auto strengths = test::random_frame(c.w, c.h, 44, 0.0f, 1.0f);
    const int stride = EdgesDetector::plane_stride(c.w);
    std::vector<float> horizontal(static_cast<std::size_t>(stride) * c.h), vertical(horizontal.size());
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * c.w + x) * 4;
        horizontal[static_cast<std::size_t>(y) * stride + x] = strengths[i];
        vertical[static_cast<std::size_t>(y) * stride + x] = strengths[i + 1];
      }
    EdgesDetector::StrengthPlanes planes{
        MemoryHolder::Make(gpu_queue(), horizontal.data(), horizontal.size() * sizeof(float)),
        MemoryHolder::Make(gpu_queue(), vertical.data(), vertical.size() * sizeof(float)), stride};
    auto desc = lights->get_desc();
    const auto got = bloom_masked_glow_unenlarged(gpu_queue(), lights, planes, desc, c.radius);
    const auto want =
        bloom_masked_glow_unenlarged(gpu_queue(), lights, test::make_texture(strengths, c.w, c.h), desc, c.radius);
    ASSERT_EQ(got->get_width(), want->get_width());
    ASSERT_EQ(got->get_height(), want->get_height());
    const auto a = test::read_pixels(got), b = test::read_pixels(want);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5f) << i;
  }
}

// The stage's strip reduction against the box-average resample it stands for: the same nine
// texels summed in the same order, so the same bits; and the luminance plane it leaves. Halving, uneven ratios, a strip that ends
// inside a row, a ratio whose strips read box by box, a height that leaves a work item one row
// and a ratio at the end of the runs two rows share.
TEST(Bloom, StripReductionIsTheBoxAverage) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {{100, 60, 50, 30}, {97, 61, 45, 29}, {64, 48, 21, 16}, {400, 100, 40, 10}, {3, 2, 1, 1},
               {100, 61, 50, 31}, {90, 75, 36, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
    auto source = test::make_texture(test::random_frame(c.sw, c.sh, 51, -0.5f, 2.0f), c.sw, c.sh);
    auto got = test::make_empty(c.w, c.h), want = test::make_empty(c.w, c.h);
    const int stride = EdgesDetector::plane_stride(c.w);
    std::vector<float> plane(static_cast<std::size_t>(stride) * c.h, -1.0f);
    auto luma_plane = MemoryHolder::Make(gpu_queue(), plane.data(), plane.size() * sizeof(float));
    bloom_box_reduce(gpu_queue(), source, got, luma_plane, stride);
    ResampleKernel(gpu_queue(), source, want, TSRN_BoxAverage).process();
    const auto reduced = test::read_pixels(want);
    EXPECT_EQ(test::read_pixels(got), reduced);

    // The luminance plane it leaves for the edge detector: each lane the luminance of its texel
    // (lanes past the width the last one's).
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(luma_plane->get_contents(bytes));
    std::memcpy(plane.data(), bytes.data(), plane.size() * sizeof(float));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < stride; ++x)
        ASSERT_NEAR(plane[static_cast<std::size_t>(y) * stride + x],
                    luma(&reduced[(static_cast<std::size_t>(y) * c.w + std::min(x, c.w - 1)) * 4]), 1e-5f)
            << x << "," << y;
  }
}

TEST(Bloom, ReducedSizeFollowsTheBasicSizeAndNeverEnlarges) {
  TextureDesc source;
  source.pixel_format = TextureDesc::rgba32float;
  struct Case {
    std::uint64_t w, h;
    float basic;
    std::uint64_t ew, eh;
  } cases[] = {{3840, 2160, 1080, 1920, 1080}, {1280, 720, 1080, 1280, 720}, {64, 48, 0, 64, 48},
               {64, 48, NAN, 64, 48}};
  for (const auto& c : cases) {
    source.width = c.w;
    source.height = c.h;
    const TextureDesc d = bloom_reduced_desc(source, c.basic);
    EXPECT_EQ(d.width, c.ew);
    EXPECT_EQ(d.height, c.eh);
    EXPECT_EQ(d.pixel_format, TextureDesc::rgba32float);
    EXPECT_EQ(d.mem_flags, TextureDesc::kDeviceOnly);
  }
}

std::vector<float> lit_bloom_frame(int w, int h) {
  std::vector<float> pixels = test::random_frame(w, h, 31, 0.1f, 0.4f);
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = w / 3; x < w / 2; ++x) {
      float* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = 1.8f;
      p[1] = 1.6f;
      p[2] = 1.2f;
    }
  return pixels;
}

// The emitter against its steps run apart, each blur enlarged into a full-size texture: the
// threshold, the wide blur of the lights, the narrow blur, then the brightness and inverse mask.
// The emitter reads the wide blur at its working size instead (16, 4 and 1 times smaller here).
TEST(BloomEmitter, MatchesItsStepsRunApart) {
  struct Case {
    int w, h;
    float inverse_radius, blur_radius;
  } cases[] = {{200, 120, 268.8f, 8.4f}, {97, 61, 60.0f, 25.2f}, {53, 37, 10.0f, 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radii " << c.inverse_radius << " " << c.blur_radius);
    FilmBloomEmitterKernel::Options options;
    options.upper_threshold = 0.6f;
    options.falloff = 0.3f;
    options.brightness = 0.55f;
    options.inverse_blur_radius = c.inverse_radius;
    options.blur_radius = c.blur_radius;
    auto frame = test::make_texture(lit_bloom_frame(c.w, c.h), c.w, c.h);
    auto got = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    FilmBloomEmitterKernel(gpu_queue(), options, frame, got).process();

    auto lights = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    Kernel(gpu_queue(), "kernel_glowUpperThreshold", frame, lights, [&](CommandEncoder& e) {
      e.bind_value(options.upper_threshold, 2);
      e.bind_value(options.falloff, 3);
    }).process();
    auto wide = test::make_empty(c.w, c.h), narrow = test::make_empty(c.w, c.h);
    FastBlur(gpu_queue(), lights, wide, c.inverse_radius).process();
    FastBlur(gpu_queue(), lights, narrow, c.blur_radius).process();
    auto want = test::make_empty(c.w, c.h, TextureDesc::rgba16float);
    Kernel(gpu_queue(), "kernel_glowBrightnessInverseMask", narrow, want, [&](CommandEncoder& e) {
      e.bind_value(2.5f * options.brightness, 2);
      e.bind_texture(wide, 3);
    }).process();
    const auto a = test::read_pixels(got), b = test::read_pixels(want);
    // Half-float results of values up to about 5: an ulp is 4e-3 there. The colour only: the
    // emitter's plane chain carries the frame's alpha instead of blurring it (BloomEmitter_test).
    for (std::size_t i = 0; i < a.size(); ++i)
      if (i % 4 != 3) ASSERT_NEAR(a[i], b[i], 4e-3f) << i;
  }
}

std::vector<float> run_bloom(const State& state, const std::vector<float>& pixels, int w, int h) {
  auto destination = test::make_empty(w, h);
  FilmBloomKernel stage(gpu_queue(), state);
  stage.process(test::make_texture(pixels, w, h), destination);
  return test::read_pixels(destination);
}

TEST(Bloom, ImpactZeroReturnsTheInputExactly) {
  State state;
  state.bloom_options.impact.value = 0.0f;
  const int w = 64, h = 40;
  const auto pixels = lit_bloom_frame(w, h);
  EXPECT_EQ(run_bloom(state, pixels, w, h), pixels);
}

// At the frame's size and on a reduced frame (the glow then read through two enlargements).
TEST(Bloom, GlowsAroundLightsAndTheMaskViewIsTheClampedGlowWithTheSourceAlpha) {
  for (const float basic_size : {40.0f, 20.0f}) {
    SCOPED_TRACE(basic_size);
    State state;
    state.bloom_options.basic_size = basic_size;
    const int w = 64, h = 40;
    const auto pixels = lit_bloom_frame(w, h);
    const auto composite = run_bloom(state, pixels, w, h);
    state.bloom_options.mask_view.mode = true;
    const auto glow = run_bloom(state, pixels, w, h);
    double added = 0.0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_GE(glow[i + c], 0.0f);
        ASSERT_LE(glow[i + c], 1.0f);
        ASSERT_NEAR(composite[i + c] - pixels[i + c], glow[i + c], 1e-6f) << i;
        added += glow[i + c];
      }
      ASSERT_EQ(glow[i + 3], pixels[i + 3]);
      ASSERT_EQ(composite[i + 3], pixels[i + 3]);
    }
    EXPECT_GT(added, 1.0);
  }
}

// The detector's strength planes mask the lights as its texture does: the same masked glow to
// the texture's half floats (the derivative's texture, the smoothing's rows), at the lights' size
// (no blur) and through the default blur. Widths inside a strip, no smoothing, a luminance plane
// handed in by the caller; a detail whose blur has no taps leaves the planes to the texture.
TEST(Bloom, DetectorStrengthPlanesMaskAsItsTexture) {
  struct Case {
    int w, h;
    EdgesDetector::Options options;
    bool given_luma, on_planes;
  } cases[] = {{53, 37, {0.5f, 5.0f, 4.0f, 2.0f}, false, true},  // the bloom's defaults
               {53, 37, {0.5f, 5.0f, 4.0f, 2.0f}, true, true},
               {70, 33, {1.0f, 0.0f, 2.5f, 1.0f}, false, true},
               {40, 30, {0.0f, 2.0f, 3.0f, 4.0f}, true, true},
               {40, 30, {2.0f, 2.0f, 3.0f, 4.0f}, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " detail " << c.options.detail << " smoothing "
                                    << c.options.smoothing << " given luma " << c.given_luma);
    auto pixels = lit_bloom_frame(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) pixels[(static_cast<std::size_t>(y) * c.w + x) * 4] += 0.01f * x;
    auto source = test::make_texture(pixels, c.w, c.h);
    const int stride = EdgesDetector::plane_stride(c.w);
    std::shared_ptr<MemoryHolder> given;
    if (c.given_luma) {
      std::vector<float> l(static_cast<std::size_t>(stride) * c.h, 0.0f);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < stride; ++x)
          l[static_cast<std::size_t>(y) * stride + x] =
              luma(&pixels[(static_cast<std::size_t>(y) * c.w + std::min(x, c.w - 1)) * 4]);
      given = MemoryHolder::Make(gpu_queue(), l.data(), l.size() * sizeof(float));
    }
    EdgesDetector detector(gpu_queue(), c.options, source, nullptr);
    EdgesDetector::StrengthPlanes planes;
    ASSERT_EQ(detector.strength_planes(planes, given), c.on_planes);
    if (!c.on_planes) {
      EXPECT_FALSE(planes.horizontal);
      continue;
    }
    ASSERT_EQ(planes.stride, stride);
    auto edges = test::make_empty(c.w, c.h);
    EdgesDetector(gpu_queue(), c.options, source, edges).process();
    auto lights =
        test::make_texture(test::random_frame(c.w, c.h, 45, 0.0f, 1.5f), c.w, c.h, TextureDesc::rgba16float);
    for (const float radius : {0.0f, 25.2f}) {
      const auto desc = lights->get_desc();
      const auto got = test::read_pixels(bloom_masked_glow_unenlarged(gpu_queue(), lights, planes, desc, radius));
      const auto want = test::read_pixels(bloom_masked_glow_unenlarged(gpu_queue(), lights, edges, desc, radius));
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 3e-3f) << radius << " " << i;
    }
  }
}

// The stage against its steps run apart through textures: the box-average resample, the edge
// detector's texture, the emitter, the mask blender, the fast blur's image passes enlarged to
// the reduced size, and the blend of that glow. The stage instead keeps the luminance, the edge
// strengths and the glow in planes and reads the glow at its blur's working size; the two round to half floats at different steps and differ
// by about 1e-4. At the frame's size (as 1080p) and reduced to half (as 2160p), widths inside a
// strip, the mask view, an overscan mask.
TEST(Bloom, StageMatchesItsStepsThroughTextures) {
  struct Case {
    int w, h;
    float basic_size;
    bool mask_view, overscan;
  } cases[] = {{101, 60, 60.0f, false, false}, {101, 60, 60.0f, true, true}, {202, 120, 60.0f, false, true},
               {202, 120, 60.0f, true, false}, {150, 96, 48.0f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " basic " << c.basic_size << " view " << c.mask_view
                                    << " overscan " << c.overscan);
    State state;
    state.bloom_options.basic_size = c.basic_size;
    state.bloom_options.mask_view.mode = c.mask_view;
    const auto& bloom = state.bloom_options;
    auto frame = test::make_texture(lit_bloom_frame(c.w, c.h), c.w, c.h);
    auto overscan = c.overscan ? test::make_texture(test::random_frame(33, 21, 46, 0.0f, 1.0f), 33, 21) : nullptr;

    auto got = test::make_empty(c.w, c.h);
    FilmBloomKernel stage(gpu_queue(), state);
    if (overscan) stage.set_overscan_mask(overscan);
    stage.process(frame, got);

    const TextureDesc desc = bloom_reduced_desc(frame->get_desc(), bloom.basic_size);
    auto reduced = frame;
    if (desc.width != frame->get_width()) {
      reduced = test::make_empty(desc.width, desc.height);
      ResampleKernel(gpu_queue(), frame, reduced, TSRN_BoxAverage).process();
    }
    auto edges = test::make_empty(desc.width, desc.height);
    EdgesDetector(gpu_queue(), bloom_edges_options(bloom), reduced, edges).process();
    auto lights = test::make_empty(desc.width, desc.height, TextureDesc::rgba16float);
    FilmBloomEmitterKernel(gpu_queue(), bloom_emitter_options(bloom), reduced, lights).process();
    auto masked = test::make_empty(desc.width, desc.height);
    Kernel(gpu_queue(), "kernel_glowMaskBlender", lights, masked, [&](CommandEncoder& e) { e.bind_texture(edges, 2); })
        .process();
    auto glow = test::make_empty(desc.width, desc.height, TextureDesc::rgba16float);
    FastBlur(gpu_queue(), masked, glow, bloom_glow_radius(bloom)).process();
    auto want = test::make_empty(c.w, c.h);
    bloom_blend(gpu_queue(), frame, glow, lights, overscan, want, bloom_blend_options(bloom));

    const auto a = test::read_pixels(got), b = test::read_pixels(want);
    double most = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(double(a[i]) - b[i]));
    EXPECT_LT(most, 5e-4);
  }
}

}  // namespace
}  // namespace tessaran
