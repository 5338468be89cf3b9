// The gate catalogue as the repository serves it, and the geometry derived from a format.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/gates/GateCatalogue.h"
#include "framework/gates/GateRepository.h"
#include "gates/support/Formats.h"
#include "framework/states/Overscan.h"

namespace tessaran {
namespace {

struct FormatCase {
  const char* id;
  const char* name;
  float width, height, x0, x1, y0, y1;
  bool left, right;
  float exposure;
  const char* sharp_id;
  const char* perforation_id;
  float parameters[4];
};

// Written out from the format table, not from the code's own table.
const FormatCase kFormats[] = {
    {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 4096, 2254, 780, 3640, 50, 2204, true, false, 0.0f,
     "film_gate_neat_sharp", "film_perforations_super_8mm_133", {100, 25, 300, 0}},
    {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 4096, 2254, 620, 3490, 50, 2204, true, true, 0.0f,
     "film_gate_neat_sharp", "film_perforations_standard_16mm_137", {50, 25, 175, 0}},
    {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 4420, 2254, 580, 4260, 50, 2204, true, false, 0.0f,
     "film_gate_neat_Sharp", "film_perforations_standard_16mm_166", {75, 25, 200, 0}},
    {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 4096, 2254, 380, 3740, 200, 2050, false, true, 0.0f,
     "film_gate_neat_sharp", "film_perforations_ultra_16mm_185", {50, 25, 200, 0}},
    {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 4096, 2254, 620, 3490, 50, 2204, true, true, 1.0f,
     "film_gate_neat_sharp", "film_perforations_academy_super_35mm_137", {50, 25, 175, 0}},
    {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 4096, 1654, 624, 3490, 36, 1616, true, true, 1.0f,
     "film_gate_neat_sharp", "film_perforations_widescreen_35mm_185", {50, 25, 175, 0}},
    {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 8400, 2808, 590, 7800, 50, 2750, true,
     true, 1.0f, "film_gate_neat_sharp", "film_perforations_ultra_panavision_65mm_276", {0, 25, 75, 250}},
};

TEST(GateCatalogue, HoldsTheSevenFormatsInOrderWithTheirStylesAndStrips) {
  const auto list = gates_test::served_formats();
  ASSERT_EQ(list.size(), std::size(kFormats));
  EXPECT_EQ(list[4]->id, gate_repository_instance().get(gate_repo::default_gate_key())->id);
  EXPECT_EQ(states::Overscan().id, "film_gates_academy_super_35mm_137");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FormatCase& c = kFormats[i];
    const OverscanBundleDefinition& f = *list[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(f.id, c.id);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.availability, (std::vector<std::int32_t>{0, 1}));
    const GateGeometry& g = f.geometry;
    EXPECT_EQ(g.frame_size.x, c.width);
    EXPECT_EQ(g.frame_size.y, c.height);
    EXPECT_EQ(g.top_left.x, c.x0);
    EXPECT_EQ(g.top_left.y, c.y0);
    EXPECT_EQ(g.bottom_left.x, c.x0);
    EXPECT_EQ(g.bottom_left.y, c.y1);
    EXPECT_EQ(g.bottom_right.x, c.x1);
    EXPECT_EQ(g.bottom_right.y, c.y1);
    EXPECT_EQ(g.top_right.x, c.x1);
    EXPECT_EQ(g.top_right.y, c.y0);
    EXPECT_EQ(f.perforation_exposure, c.exposure);

    const char* names[] = {"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"};
    const char* ids[] = {"film_gate_neat_normal", c.sharp_id, "film_gate_neat_rounded", "film_gate_empty"};
    ASSERT_EQ(f.gates.size(), 4u);
    for (int s = 0; s < 4; ++s) {
      const auto& style = f.gates[static_cast<std::size_t>(s)];
      EXPECT_EQ(style.state.name, names[s]);
      EXPECT_EQ(style.state.id, ids[s]);
      EXPECT_EQ(style.parameter, c.parameters[s]);
      EXPECT_TRUE(style.left && style.right);
      ASSERT_NE(style.frames, nullptr);
      EXPECT_EQ(style.frames->size(), s == 3 ? 1u : 10u);
    }
    for (const auto* strip : {&f.negative_perforation, &f.positive_perforation}) {
      EXPECT_EQ(strip->state.id, c.perforation_id);
      EXPECT_EQ(strip->left, c.left);
      EXPECT_EQ(strip->right, c.right);
      EXPECT_EQ(strip->parameter, 0.0f);
      ASSERT_NE(strip->frames, nullptr);
      EXPECT_EQ(strip->frames->size(), 10u);
      // The common preset values, as every gate style has them.
      EXPECT_EQ(strip->state.reference_size, 3840);
      EXPECT_EQ(strip->state.amount, (RangedValue{4, 0, 128, 0, 128}));
      EXPECT_EQ(strip->state.scale, (RangedValue{50, 0, 100, 0, 2}));
    }
    EXPECT_NE(f.negative_perforation.frames, f.positive_perforation.frames);
  }
  // Format 3 carries the Ultra label on its perforations.
  EXPECT_EQ(list[2]->negative_perforation.state.name, "Film Perforation Ultra 16mm");
}

// A format is a plain value: a copy, whether made or assigned, holds its own geometry.
TEST(GateCatalogue, CopiesOfAFormatHoldTheirOwnGeometry) {
  const auto source = gates_test::served_formats()[0];
  OverscanBundleDefinition made = *source;
  OverscanBundleDefinition assigned = *gates_test::served_formats()[6];
  assigned = *source;
  for (OverscanBundleDefinition* copy : {&made, &assigned}) {
    EXPECT_EQ(copy->geometry.top_right.x, 3640.0f);
    copy->geometry.top_right.x = 1.0f;
    copy->geometry.frame_size.y += 5.0f;
    EXPECT_EQ(copy->geometry.top_right(0), 1.0f);
    EXPECT_EQ(copy->geometry.frame_size(1), 2259.0f);
  }
  EXPECT_EQ(source->geometry.top_right.x, 3640.0f);
  EXPECT_EQ(source->geometry.frame_size.y, 2254.0f);
  EXPECT_EQ(made.gates[0].frames, source->gates[0].frames);  // the frames are shared
}

TEST(GateGeometry, WindowCentreSizeAndCoverZoomOfTheWorkedFormats) {
  const auto list = gates_test::served_formats();
  const GateGeometry& super8 = list[0]->geometry;
  const math::float2 extent = GateGeometry::window_extent(super8);
  EXPECT_EQ(extent.x, 2860.0f);
  EXPECT_EQ(extent.y, 2154.0f);
  const math::float2 centre = GateGeometry::window_values(super8);
  EXPECT_FLOAT_EQ(centre.x, 2210.0f / 4096.0f);
  EXPECT_FLOAT_EQ(centre.y, 0.5f);

  // Super 35mm on its own frame size: the window must grow by 4096/2870 to cover the width,
  // and by 1 + sqrt(7)/64 more because it sits 7 pixels right of the centre.
  const OverscanBundleDefinition& super35 = *list[4];
  const GateSize frame{4096, 2254};
  const float z = GateGeometry::cover_zoom(super35, frame, frame);
  EXPECT_NEAR(z, 4096.0 / 2870.0 * (1.0 + std::sqrt(7.0) / 64.0), 1e-5);
  // The gate scale runs from 1 at the scale's minimum to z at its maximum; the lens zoom from
  // 1 at its maximum (the default) to min(z, 1/z), never above 1.
  states::Overscan settings;
  EXPECT_FLOAT_EQ(GateGeometry::gate_scale(super35, settings, frame, frame), 1.0f);
  EXPECT_FLOAT_EQ(GateGeometry::lens_zoom(super35, settings, frame, frame), 1.0f);
  settings.scale.value = 100.0f;
  EXPECT_FLOAT_EQ(GateGeometry::gate_scale(super35, settings, frame, frame), z);
  for (float value = 0.0f; value <= 100.0f; value += 12.5f) {
    settings.lens_zoom.value = value;
    EXPECT_LE(GateGeometry::lens_zoom(super35, settings, frame, frame), 1.0f) << value;
  }
  settings.lens_zoom.value = 0.0f;
  EXPECT_FLOAT_EQ(GateGeometry::lens_zoom(super35, settings, frame, frame), 1.0f / z);
}

TEST(GateGeometry, FittedSizes) {
  const OverscanBundleDefinition& super35 = *gates_test::served_formats()[4];
  states::Overscan settings;
  TextureDesc gate;
  gate.width = 4096;
  gate.height = 2254;
  struct Case {
    std::uint64_t width, height;
  };
  for (const Case target_size : {Case{1920, 1080}, Case{3840, 2160}, Case{1000, 1000}, Case{333, 97}}) {
    TextureDesc target;
    target.width = target_size.width;
    target.height = target_size.height;
    SCOPED_TRACE(testing::Message() << target.width << "x" << target.height);
    // Fitted to a height, the aspect is kept to within one pixel.
    const TextureDesc strip = GateGeometry::fitted_desc(super35, settings, target, gate, true);
    EXPECT_EQ(strip.height, target.height);
    EXPECT_NEAR(double(strip.width), 4096.0 * target.height / 2254.0, 1.0);
    // Fitted to the frame: the target width times the gate scale (1 by default).
    const TextureDesc frame = GateGeometry::fitted_desc(super35, settings, target, gate, false);
    EXPECT_EQ(frame.width, target.width);
    EXPECT_EQ(frame.height, static_cast<std::uint64_t>(std::floor(float(target.width) / 4096.0f * 2254.0f)));
    EXPECT_EQ(frame.pixel_format, gate.pixel_format);
  }
  // At full scale the window covers the frame.
  settings.scale.value = 100.0f;
  TextureDesc target;
  target.width = 1920;
  target.height = 1080;
  const TextureDesc covering = GateGeometry::fitted_desc(super35, settings, target, gate, false);
  EXPECT_GE(covering.width * 2870.0 / 4096.0, 1920.0);
  EXPECT_GE(covering.height * 2154.0 / 2254.0, 1080.0);
}

}  // namespace
}  // namespace tessaran
