// The overscan on the OpenCL device: the gate layer of the assembly, the overlay kernel against
// a host reference, the placement numbers, and the whole stage with the catalogue's gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/Overscan.h"
#include "framework/OverscanAssembler.h"
#include "gpu/PassKernel.h"
#include "gpu/TransformKernel.h"
#include "framework/gates/GateCache.h"
#include "framework/gates/GateRepository.h"
#include "gates/support/CleanCache.h"
#include "gates/support/Synthetic.h"
#include "support/Gpu.h"

namespace tessaran {
namespace {

using gates_test::synthetic_format;
using gates_test::SyntheticLayout;

std::shared_ptr<TextureHolder> texture(const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h) {
  return test::make_float_texture(pixels.data(), w, h);
}

std::shared_ptr<TextureHolder> empty_texture(std::uint64_t w, std::uint64_t h) {
  return test::make_float_texture(nullptr, w, h);
}

// Smooth ramps in [0.2, 0.9], alpha 1.
std::vector<float> picture(std::uint64_t w, std::uint64_t h) {
  std::vector<float> p(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      float* t = &p[(y * w + x) * 4];
      t[0] = 0.2f + 0.7f * float(x) / float(w);
      t[1] = 0.2f + 0.7f * float(y) / float(h);
      t[2] = 0.5f + 0.3f * std::sin(0.37f * float(x) + 0.21f * float(y));
      t[3] = 1.0f;
    }
  }
  return p;
}

std::shared_ptr<const OverscanBundleDefinition> format_by_id(const std::string& id) {
  return gate_repo::get_by_id(id);
}

TEST(OverscanAssembler, FlippingSwapsTheStripSides) {
  const auto format = synthetic_format();
  struct Case {
    bool left, right, flip;
    float left_opacity, right_opacity;
  };
  for (const Case c : {Case{true, true, false, 1, 1}, Case{true, false, false, 1, 0}, Case{false, true, false, 0, 1},
                       Case{false, false, false, 0, 0}, Case{true, true, true, 1, 1}, Case{true, false, true, 0, 1},
                       Case{false, true, true, 1, 0}, Case{false, false, true, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.left << c.right << c.flip);
    OverscanBundleDefinition bundle = *format->bundle;
    bundle.negative_perforation.left = c.left;
    bundle.negative_perforation.right = c.right;
    bundle.perforation_exposure = 0.5f;
    states::Overscan settings;
    settings.flip = c.flip;
    settings.exposure = 0.25f;
    const auto params = OverscanAssembler::make_params(bundle, settings, 400, 100);
    EXPECT_EQ(params.perforation.left_opacity, c.left_opacity);
    EXPECT_EQ(params.perforation.right_opacity, c.right_opacity);
    EXPECT_FLOAT_EQ(params.perforation.r_offset[0], 0.75f);
    EXPECT_FLOAT_EQ(params.perforation.exposure, 0.75f);
    EXPECT_EQ(params.opacity, 1.0f);
    // Perforation mode OFF hides both.
    settings.perforation_mode = states::kPerforationOff;
    const auto hidden = OverscanAssembler::make_params(bundle, settings, 400, 100);
    EXPECT_EQ(hidden.perforation.left_opacity, 0.0f);
    EXPECT_EQ(hidden.perforation.right_opacity, 0.0f);
  }
}

// One frame through the overscan kernel with a made-up format that needs no scaling.
struct Framed {
  std::vector<float> image, mask;
  int frame = -1;
};

// Fills `out`; a format the assembler makes no layer of fails the test (callers wrap it in
// ASSERT_NO_FATAL_FAILURE).
void frame_with(const gates_test::SyntheticFormat& format, const states::Overscan& settings,
                const std::vector<float>& picture_pixels, std::uint64_t w, std::uint64_t h, Framed& out,
                OverscanFrameKernel::Placement placement = {}) {
  const auto picture = texture(picture_pixels, w, h);
  const auto layer = OverscanAssembler(picture, format.bundle, settings).layer();
  ASSERT_NE(layer, nullptr);
  const auto destination = empty_texture(w, h), mask = empty_texture(w, h);
  OverscanFrameKernel(test::suite_queue(), picture, destination, mask, layer, placement).process();
  out = {test::read_floats(destination), test::read_floats(mask), layer->gate->frame};
  ASSERT_EQ(out.image.size(), std::size_t(w) * h * 4);
  ASSERT_EQ(out.mask.size(), std::size_t(w) * h * 4);
}

// The frame tests hand the cache made-up formats.
class OverscanFrame : public gates_test::CleanGateCache {};

// The gate outside the window, the picture inside it, the strip on its side with its exposure,
// and the mask dark under the strip only.
TEST_F(OverscanFrame, DrawsTheGateStripsAndMaskAroundThePicture) {
  SyntheticLayout layout;
  // Window edges well inside the outer quarters, as the catalogue's frames have them.
  layout.x0 = 12, layout.x1 = 52, layout.y0 = 6, layout.y1 = 30;
  layout.strip_width = 16;
  layout.band_left = 2, layout.band_right = 10;
  const auto format = synthetic_format(layout);
  struct Case {
    bool flip;
    int mode;
    float exposure;
    int strip_column;  // where the band's middle lands, -1 when no strip shows
    float grey;
  };
  const Case cases[] = {
      {false, states::kPerforationNegative, 0.0f, 6, 0.25f},
      {true, states::kPerforationNegative, 0.0f, 58, 0.25f},    // the strip is read mirrored
      {false, states::kPerforationNegative, -1.0f, 6, 0.125f},  // dark texels are darkened
      {false, states::kPerforationPositive, -1.0f, 6, 0.75f},   // bright ones are not
      {false, states::kPerforationPositive, 0.5f, 6, 1.0f},     // a positive exposure lifts all
      {false, states::kPerforationOff, 0.0f, -1, 0.0f},
  };
  const std::vector<float> grey_picture(64 * 36 * 4, 0.5f);
  const float opaque = 255.0f / 256.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flip " << c.flip << " mode " << c.mode << " exposure " << c.exposure);
    states::Overscan settings;
    settings.flip = c.flip;
    settings.perforation_mode = c.mode;
    settings.exposure = c.exposure;
    Framed out;
    ASSERT_NO_FATAL_FAILURE(frame_with(*format, settings, grey_picture, 64, 36, out));
    const auto at = [](const std::vector<float>& p, int x, int y) { return &p[(std::size_t(y) * 64 + x) * 4]; };
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(at(out.image, x, y)[3], 1.0f) << x << "," << y;
        // The picture, untouched, through the window.
        if (x >= 12 && x < 52 && y >= 6 && y < 30) {
          ASSERT_EQ(at(out.image, x, y)[1], 0.5f) << x << "," << y;
          ASSERT_EQ(at(out.mask, x, y)[0], 1.0f) << x << "," << y;
        }
      }
    }
    // The gate: black, with 1/256 of the picture behind it coming through.
    EXPECT_NEAR(at(out.image, 30, 2)[1], 0.5f / 256.0f, 1e-6);
    for (int x : {6, 58}) {
      const float* p = at(out.image, x, 18);
      const float* m = at(out.mask, x, 18);
      if (x == c.strip_column) {
        EXPECT_NEAR(p[1], c.grey, 0.01f) << x;
        EXPECT_NEAR(m[0], 1.0f - opaque, 0.02f) << x;
      } else {
        EXPECT_NEAR(p[1], 0.5f / 256.0f, 1e-6) << x;
        EXPECT_EQ(m[0], 1.0f) << x;
      }
      EXPECT_EQ(m[3], 1.0f);
    }
  }
}

// Strips wider than the gate's side pieces reach into the frame's middle, where most texels of
// a row show the picture alone: their holes still darken the mask and their bands still cover
// the picture there, on either side.
TEST_F(OverscanFrame, StripsReachingPastTheSidePiecesAreDrawnWhole) {
  SyntheticLayout layout;
  layout.x0 = 24, layout.x1 = 40, layout.y0 = 6, layout.y1 = 30;
  layout.strip_width = 28;
  layout.band_left = 18, layout.band_right = 22;
  const auto format = synthetic_format(layout);
  const float opaque = 255.0f / 256.0f;
  const std::vector<float> grey_picture(64 * 36 * 4, 0.5f);
  struct Case {
    bool flip;
    int band_column, clear_column;
  };
  for (const Case c : {Case{false, 20, 30}, Case{true, 44, 34}}) {
    SCOPED_TRACE(testing::Message() << "flip " << c.flip);
    states::Overscan settings;
    settings.flip = c.flip;
    settings.perforation_mode = states::kPerforationNegative;
    Framed out;
    ASSERT_NO_FATAL_FAILURE(frame_with(*format, settings, grey_picture, 64, 36, out));
    const auto at = [](const std::vector<float>& p, int x, int y) { return &p[(std::size_t(y) * 64 + x) * 4]; };
    for (int y = 0; y < 36; ++y) {
      EXPECT_NEAR(at(out.mask, c.band_column, y)[0], 1.0f - opaque, 0.02f) << y;
      EXPECT_NEAR(at(out.image, c.band_column, y)[1], 0.25f, 0.01f) << y;
    }
    EXPECT_EQ(at(out.mask, c.clear_column, 18)[0], 1.0f);
    EXPECT_EQ(at(out.image, c.clear_column, 18)[1], 0.5f);
  }
}

// Host form of the framing with the strips hidden: the gate frame centred, repeated above and
// below by whole heights together with the picture, everything read at texel centres, the
// result clamped and opaque. (Float rounding of the blend apart: tolerance 1e-5.)
std::vector<float> framing_reference(const std::vector<float>& picture_pixels, int w, int h,
                                     const std::vector<float>& gate, int gw, int gh) {
  std::vector<float> out(picture_pixels.size());
  const int sy = (h - gh) / 2, sx = (w - gw) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int cx = x - sx, cy = y - sy, row = y;
      if (cy < 0) {
        const int k = (-cy + gh - 1) / gh;
        row += gh * k, cy += gh * k;
      } else if (cy >= gh) {
        const int k = cy / gh;
        row -= gh * k, cy -= gh * k;
      }
      const float* base = &picture_pixels[(std::size_t(row) * w + x) * 4];
      const float* g = &gate[(std::size_t(cy) * gw + std::clamp(cx, 0, gw - 1)) * 4];
      for (int c = 0; c < 3; ++c)
        out[(std::size_t(y) * w + x) * 4 + c] = std::clamp(base[c] + (g[c] - base[c]) * g[3], 0.0f, 1.0f);
      out[(std::size_t(y) * w + x) * 4 + 3] = 1.0f;
    }
  }
  return out;
}

// Also on a wide gate whose window edges lie one column inside a strip of 16 texels and
// whose top band is clear over its last rows: the strips the window leaves clear skip the
// pieces, those it does not draw them.
TEST_F(OverscanFrame, RepeatsTheFilmAboveAndBelowAndReadsAtTexelCentres) {
  struct Case {
    int gw, x0, x1, y0, y1;
  };
  for (const Case& c : {Case{64, 12, 52, 6, 30}, Case{256, 17, 239, 5, 31}}) {
    SCOPED_TRACE(c.gw);
    SyntheticLayout layout;
    layout.width = c.gw;
    layout.x0 = c.x0, layout.x1 = c.x1, layout.y0 = c.y0, layout.y1 = c.y1;
    // The first case's format is gone by the second: each is filed under its own id.
    const auto format = synthetic_format(layout, "synthetic-" + std::to_string(c.gw));
    states::Overscan settings;
    settings.perforation_mode = states::kPerforationOff;
    const int w = c.gw, h = 100;  // the gate, 36 high, repeats: rows 32 .. 67 hold it, the rest wraps
    const auto source = test::random_floats(std::size_t(w) * h * 4, 7, 0.0f, 1.0f);
    Framed out;
    ASSERT_NO_FATAL_FAILURE(frame_with(*format, settings, source, w, h, out));
    std::vector<float> gate(std::size_t(c.gw) * 36 * 4, 0.0f);
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < c.gw; ++x) {
        float* p = &gate[(std::size_t(y) * c.gw + x) * 4];
        if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) continue;
        p[0] = float(out.frame) / 256.0f;
        p[3] = 255.0f / 256.0f;
      }
    }
    const auto expected = framing_reference(source, w, h, gate, c.gw, 36);
    for (std::size_t i = 0; i < out.image.size(); ++i)
      ASSERT_NEAR(out.image[i], expected[i], 1e-5) << i / 4 % w << "," << i / 4 / w << " " << i % 4;
    for (float m : out.mask) ASSERT_EQ(m, 1.0f);
  }
}

// Through the window the placed picture is the transformation kernel's result at angle 0 (the
// frame is 72 wide: the kernel's last strip of 16 texels is a short one).
TEST_F(OverscanFrame, PlacesThePictureAsTheTransformDoes) {
  SyntheticLayout layout;
  layout.width = 72, layout.height = 40;
  layout.x0 = 14, layout.x1 = 58, layout.y0 = 6, layout.y1 = 34;
  const auto format = synthetic_format(layout);
  states::Overscan settings;
  settings.perforation_mode = states::kPerforationOff;
  const auto source = picture(72, 40);
  for (const OverscanFrameKernel::Placement placement :
       {OverscanFrameKernel::Placement{0.03f, -0.05f, 1.0f}, OverscanFrameKernel::Placement{0.0f, 0.0f, 0.8f},
        OverscanFrameKernel::Placement{-0.1f, 0.02f, 1.3f}, OverscanFrameKernel::Placement{0.3f, 0.0f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << placement.shift_x << " " << placement.shift_y << " " << placement.zoom);
    Framed out;
    ASSERT_NO_FATAL_FAILURE(frame_with(*format, settings, source, 72, 40, out, placement));
    const auto moved = empty_texture(72, 40);
    TransformKernel(test::suite_queue(),
                    {-placement.shift_x, -placement.shift_y, 0.0f, placement.zoom, placement.zoom},
                    texture(source, 72, 40), moved)
        .process();
    const auto expected = test::read_floats(moved);
    for (int y = 6; y < 34; ++y) {
      for (int x = 14; x < 58; ++x) {
        for (int c = 0; c < 4; ++c) {
          const std::size_t i = (std::size_t(y) * 72 + x) * 4 + c;
          ASSERT_NEAR(out.image[i], expected[i], 1e-5) << x << "," << y << " " << c;
        }
      }
    }
  }
}

TEST(OverscanPlacement, ScaleAndZoomRunBetweenTheirEnds) {
  const auto super35 = format_by_id("film_gates_academy_super_35mm_137");
  const float hx = 2055.0f / 4096.0f - 0.5f;
  states::Overscan settings;
  OverscanPlacement p = overscan_placement(*super35, settings, 1920, 1080);
  EXPECT_FLOAT_EQ(p.fill, 1.0f);
  EXPECT_FLOAT_EQ(p.zoom, 1.0f);
  EXPECT_FLOAT_EQ(p.shift_x, hx);
  EXPECT_FLOAT_EQ(p.shift_y, 0.0f);
  settings.scale.value = 100.0f;
  settings.lens_zoom.value = 0.0f;
  settings.offset_x.value = 20.0f;  // 0.1 of the width
  p = overscan_placement(*super35, settings, 1920, 1080);
  EXPECT_FLOAT_EQ(p.fill, p.fit);
  EXPECT_NEAR(p.shift_x, 0.1f, 1e-6);  // only the offset is left
  const float f = GateGeometry::cover_zoom(*super35, {2870, 2154}, {1920, 1080});
  EXPECT_FLOAT_EQ(p.zoom, std::min(f, 1.0f / f));
  EXPECT_LE(p.zoom, 1.0f);
  // A flipped picture mirrors the centring shift; a turned one swaps the offsets.
  settings.scale.value = 0.0f;
  settings.flip = true;
  settings.film_orientation = states::kOrientationHorizontal;
  p = overscan_placement(*super35, settings, 1080, 1920);
  EXPECT_NEAR(p.offset_y, 0.1f, 1e-6);
  EXPECT_EQ(p.offset_x, 0.0f);
  EXPECT_FLOAT_EQ(p.shift_x, -hx);
  EXPECT_NEAR(p.shift_y, 0.1f, 1e-6);
}

State overscan_state(const std::string& id, const std::string& style) {
  State state;
  state.overscan.enabled = true;
  state.overscan.id = id;
  state.overscan.gate_shape_id = style;
  return state;
}

TEST(OverscanStage, LeavesTheFrameAsItIsWhenOffOrWithoutAGate) {
  const std::uint64_t w = 48, h = 27;
  const auto pixels = picture(w, h);
  State off = overscan_state("film_gates_academy_super_35mm_137", "film_gate_neat_normal");
  off.overscan.enabled = false;
  for (const State& state : {off, overscan_state("film_gates_not_a_gate", "film_gate_neat_normal")}) {
    for (bool in_place : {false, true}) {
      const auto source = texture(pixels, w, h);
      const auto destination = in_place ? source : empty_texture(w, h);
      OverscanKernel stage(test::suite_queue(), state);
      int calls = 0;
      stage.add_listener([&] { ++calls; });
      stage.process(source, destination);
      EXPECT_EQ(test::read_floats(destination), pixels);
      EXPECT_EQ(calls, 0);
      EXPECT_EQ(stage.get_mask(), nullptr);
    }
  }
}

// The OFF style is a plain hard-edged window, a gate whose every pixel is known. With the
// centring shift cancelled by the offset, the picture shows through the window texel for
// texel, the gate around it is black, every texel opaque, and with the perforations off the
// published mask is white.
TEST(OverscanStage, AHardGateShowsThePictureUnshiftedInsideAndBlackOutside) {
  const std::uint64_t w = 320, h = 180;
  const auto pixels = picture(w, h);
  State state = overscan_state("film_gates_academy_super_35mm_137", "film_gate_empty");
  state.overscan.perforation_mode = states::kPerforationOff;
  state.overscan.offset_x.value = -200.0f * 7.0f / 4096.0f;  // the window sits 7 of 4096 right
  const auto destination = empty_texture(w, h);
  OverscanKernel stage(test::suite_queue(), state);
  stage.process(texture(pixels, w, h), destination);
  const auto out = test::read_floats(destination);
  // The gate, 320 x 176, sits 2 rows down; its window spans 48.4 .. 272.7 by 5.9 .. 174.1.
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      const float* o = &out[(y * w + x) * 4];
      const float* s = &pixels[(y * w + x) * 4];
      ASSERT_EQ(o[3], 1.0f) << x << "," << y;
      const bool inside = x >= 51 && x <= 270 && y >= 9 && y <= 171;
      const bool outside = x <= 45 || x >= 276 || y <= 3 || y >= 177;
      for (int c = 0; c < 3; ++c) {
        if (inside) {
          ASSERT_NEAR(o[c], s[c], 1e-5) << x << "," << y << " " << c;
        }
        // The gate's alpha is 255/256 (8-bit white as the texture input reads it): at most
        // 1/256 of the picture comes through.
        if (outside) {
          ASSERT_LE(o[c], 1.0f / 256.0f) << x << "," << y << " " << c;
        }
      }
    }
  }
  ASSERT_NE(stage.get_mask(), nullptr);
  const auto mask = test::read_floats(stage.get_mask());
  ASSERT_EQ(mask.size(), out.size());
  for (float v : mask) ASSERT_EQ(v, 1.0f);
}

// The perforation mask is dark where the strips are: on the format's own sides, swapped by the
// flip, nowhere with the perforations off.
TEST(OverscanStage, TheMaskShowsTheHolesOnTheFormatsSides) {
  const std::uint64_t w = 320, h = 180;
  const auto pixels = picture(w, h);
  struct Case {
    const char* id;
    bool flip;
    int mode;
    bool left, right;
  };
  const Case cases[] = {
      {"film_gates_super_8mm_133", false, states::kPerforationNegative, true, false},
      {"film_gates_super_8mm_133", true, states::kPerforationNegative, false, true},
      {"film_gates_ultra_16mm_185", false, states::kPerforationPositive, false, true},
      {"film_gates_academy_super_35mm_137", false, states::kPerforationNegative, true, true},
      {"film_gates_academy_super_35mm_137", true, states::kPerforationOff, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " flip " << c.flip << " mode " << c.mode);
    State state = overscan_state(c.id, "film_gate_neat_normal");
    state.overscan.flip = c.flip;
    state.overscan.perforation_mode = c.mode;
    OverscanKernel stage(test::suite_queue(), state);
    stage.process(texture(pixels, w, h), empty_texture(w, h));
    ASSERT_NE(stage.get_mask(), nullptr);
    const auto mask = test::read_floats(stage.get_mask());
    float left = 1.0f, right = 1.0f, middle = 1.0f;
    for (std::uint64_t y = 0; y < h; ++y) {
      for (std::uint64_t x = 0; x < w; ++x) {
        const float m = mask[(y * w + x) * 4];
        if (x < 100) {
          left = std::min(left, m);
        } else if (x >= 220) {
          right = std::min(right, m);
        } else {
          middle = std::min(middle, m);
        }
      }
    }
    EXPECT_EQ(left < 0.1f, c.left) << left;
    EXPECT_EQ(right < 0.1f, c.right) << right;
    EXPECT_EQ(middle, 1.0f);
  }
}

TEST(OverscanStage, ListenersHearOfTheMaskOnceEachInOrder) {
  const std::uint64_t w = 96, h = 54;
  OverscanKernel stage(test::suite_queue(), overscan_state("film_gates_super_8mm_133", "film_gate_neat_normal"));
  std::vector<int> heard;
  for (int i = 0; i < 3; ++i) {
    stage.add_listener([&, i] {
      heard.push_back(i);
      EXPECT_NE(stage.get_mask(), nullptr);
    });
  }
  stage.process(texture(picture(w, h), w, h), empty_texture(w, h));
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(stage.get_mask()->get_width(), w);
  EXPECT_EQ(stage.get_mask()->get_height(), h);
}

// A horizontal film frames the picture turned by a quarter and turns the result back: the
// frame keeps its size and orientation, the picture's middle stays where it was, and the gate
// now closes the frame at the top and bottom.
TEST(OverscanStage, HorizontalFilmKeepsTheFramesSizeAndOrientation) {
  const std::uint64_t w = 320, h = 180;
  const auto pixels = picture(w, h);
  State state = overscan_state("film_gates_academy_super_35mm_137", "film_gate_empty");
  state.overscan.film_orientation = states::kOrientationHorizontal;
  state.overscan.perforation_mode = states::kPerforationOff;
  const auto destination = empty_texture(w, h);
  OverscanKernel stage(test::suite_queue(), state);
  stage.process(texture(pixels, w, h), destination);
  const auto out = test::read_floats(destination);
  const auto at = [&](const std::vector<float>& p, std::uint64_t x, std::uint64_t y) { return &p[(y * w + x) * 4]; };
  for (std::uint64_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 1.0f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(out, 160, 90)[c], at(pixels, 160, 90)[c], 0.02f);
  for (std::uint64_t x : {40u, 160u, 280u}) {
    EXPECT_LT(at(out, x, 1)[1], 0.01f) << x;
    EXPECT_LT(at(out, x, h - 2)[1], 0.01f) << x;
  }
  EXPECT_EQ(stage.get_mask()->get_width(), w);
  EXPECT_EQ(stage.get_mask()->get_height(), h);
}

// A texture of the format holding the pixels (half floats round them), and its texels as floats.
std::shared_ptr<TextureHolder> texture_as(const std::vector<float>& pixels, std::uint64_t w, std::uint64_t h,
                                          TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = w, desc.height = h, desc.pixel_format = format;
  const auto made = TextureHolder::Make(test::suite_queue(), desc, nullptr);
  PassKernel(test::suite_queue(), texture(pixels, w, h), made).process();
  return made;
}

std::vector<float> floats_of(const std::shared_ptr<TextureHolder>& t) {
  if (t->get_pixel_format() == TextureDesc::rgba32float) return test::read_floats(t);
  const auto copy = empty_texture(t->get_width(), t->get_height());
  PassKernel(test::suite_queue(), t, copy).process();
  return test::read_floats(copy);
}

// While the overscan frames the picture it draws the vignette itself, on the placed picture and
// with the vignette moved and scaled as the picture was, in its framing pass: the result is that
// of the picture placed by the transformation, vignetted by the vignette kernel with the moved
// settings and framed unmoved (to the rounding of the half-float texture between those passes),
// in place as well. Unframed, the chain's vignette stage runs on the frame as it is.
TEST(OverscanStage, RunsTheVignetteOnThePlacedPicture) {
  const std::uint64_t w = 96, h = 54;
  State state = overscan_state("film_gates_academy_super_35mm_137", "film_gate_empty");
  state.overscan.perforation_mode = states::kPerforationOff;
  state.overscan.lens_zoom.value = 50.0f;
  state.overscan.offset_x.value = 20.0f;
  state.vignette_options.available = true;
  state.vignette_options.enabled = true;
  state.vignette_options.position.coord = {0.1f, -0.2f};
  state.vignette_options.exposure.value = -2.0f;
  const auto super35 = format_by_id(state.overscan.id);
  const OverscanPlacement placement = overscan_placement(*super35, state.overscan, w, h);
  ASSERT_LT(placement.zoom, 1.0f);
  const auto pixels = picture(w, h);

  struct Call {
    State state;
    std::shared_ptr<TextureHolder> source, destination;
  };
  std::vector<Call> calls;
  const auto stage_of = [&](const State& s) {
    auto stage = std::make_unique<OverscanKernel>(test::suite_queue(), s);
    stage->set_vignette([&](const State& v, const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination) {
      calls.push_back({v, source, destination});
      VignetteKernel(test::suite_queue(), v, source, destination).process();
    });
    return stage;
  };

  // The passes the framing pass stands for, each a kernel of its own.
  const auto layer_of = [&](const std::shared_ptr<TextureHolder>& picture) {
    return OverscanAssembler(picture, super35, state.overscan, state.seed, state.frame_time).layer();
  };
  const auto separate_passes = [&](const std::shared_ptr<TextureHolder>& source, TextureDesc::PixelFormat format) {
    const auto moved = texture_as(std::vector<float>(w * h * 4, 0.0f), w, h, format);
    TransformKernel(test::suite_queue(), {-placement.shift_x, -placement.shift_y, 0.0f, placement.zoom, placement.zoom},
                    source, moved)
        .process();
    State moved_state = state;
    auto& v = moved_state.vignette_options;
    v.gradient.value *= placement.zoom;
    v.position.coord.x += 2.0f * (placement.shift_x - placement.offset_x);
    v.position.coord.y += 2.0f * (placement.shift_y - placement.offset_y);
    const auto vignetted = texture_as(std::vector<float>(w * h * 4, 0.0f), w, h, format);
    VignetteKernel(test::suite_queue(), moved_state, moved, vignetted).process();
    const auto out = empty_texture(w, h), mask = empty_texture(w, h);
    OverscanFrameKernel(test::suite_queue(), vignetted, out, mask, layer_of(vignetted), {}).process();
    return test::read_floats(out);
  };

  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    // Float frames differ by the rounding of the sample positions, half-float ones by the
    // roundings of the textures between the separate passes.
    const float tolerance = format == TextureDesc::rgba32float ? 1e-5f : 2e-3f;
    const auto expected = separate_passes(texture_as(pixels, w, h, format), format);
    State plain = state;
    plain.vignette_options.enabled = false;
    const auto unvignetted = texture_as(pixels, w, h, format);
    stage_of(plain)->process(unvignetted, unvignetted);
    const auto without = floats_of(unvignetted);
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << "half " << (format == TextureDesc::rgba16float) << " in place " << in_place);
      const auto source = texture_as(pixels, w, h, format);
      const auto destination = in_place ? source : texture_as(std::vector<float>(w * h * 4, 0.0f), w, h, format);
      calls.clear();
      stage_of(state)->process(source, destination);
      EXPECT_TRUE(calls.empty());
      const auto out = floats_of(destination);
      float largest = 0.0f;
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], tolerance) << i / 4 % w << "," << i / 4 / w << " " << i % 4;
        largest = std::max(largest, std::fabs(out[i] - without[i]));
      }
      // The vignette shows.
      EXPECT_GT(largest, 0.05f);
    }
  }

  // Unframed, the chain's vignette stage runs on the frame as it is.
  state.overscan.id = "film_gates_not_a_gate";
  {
    calls.clear();
    const auto source = texture(pixels, w, h), destination = empty_texture(w, h);
    stage_of(state)->process(source, destination);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].source, source);
    EXPECT_EQ(calls[0].destination, destination);
    EXPECT_EQ(calls[0].state.vignette_options, state.vignette_options);
  }
  // Without its switch, or without a vignette stage, the vignette is not drawn.
  state.overscan.id = "film_gates_academy_super_35mm_137";
  State off = state;
  off.vignette_options.enabled = false;
  std::vector<float> reference;
  for (int run = 0; run < 3; ++run) {
    calls.clear();
    const auto destination = empty_texture(w, h);
    if (run < 2) {
      stage_of(run == 0 ? off : state)->process(texture(pixels, w, h), destination);
    } else {
      OverscanKernel(test::suite_queue(), state).process(texture(pixels, w, h), destination);
    }
    EXPECT_TRUE(calls.empty());
    const auto out = test::read_floats(destination);
    if (run == 0) reference = out;
    if (run == 1) EXPECT_NE(out, reference);
    if (run == 2) EXPECT_EQ(out, reference);
  }
}

}  // namespace
}  // namespace tessaran
