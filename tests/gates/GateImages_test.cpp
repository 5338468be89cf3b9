// The embedded gate and perforation frames, read with the suite's own PNG reader: their number,
// sizes and form, and what their pixels show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "framework/gates/GateRepository.h"
#include "gates/support/Formats.h"
#include "gates/support/Png.h"

namespace tessaran {
namespace {

using gates_test::PngHeader;

// (set, expected width, expected height) of every image set of a format, in order.
struct SetOf {
  const OverscanPatchDefinition* entry;
  std::uint32_t width, height;
};

std::vector<SetOf> sets_of(const OverscanBundleDefinition& f) {
  // Perforation strip widths from the format table; heights are the gate's.
  static const std::map<std::string, std::uint32_t> strip_width = {
      {"film_gates_super_8mm_133", 1077},          {"film_gates_standard_16mm_137", 663},
      {"film_gates_super_16mm_166", 663},          {"film_gates_ultra_16mm_185", 663},
      {"film_gates_academy_super_35mm_137", 791},  {"film_gates_widescreen_35mm_185", 790},
      {"film_gates_ultra_panavision_65mm_276", 790}};
  const auto w = static_cast<std::uint32_t>(f.geometry.frame_size.x);
  const auto h = static_cast<std::uint32_t>(f.geometry.frame_size.y);
  std::vector<SetOf> sets;
  for (const auto& style : f.gates) sets.push_back({&style, w, h});
  sets.push_back({&f.negative_perforation, strip_width.at(f.id), h});
  sets.push_back({&f.positive_perforation, strip_width.at(f.id), h});
  return sets;
}

TEST(GateImages, ThreeHundredFiftySevenRgbaPngsOfTheTableSizes) {
  std::size_t count = 0, bytes = 0, sets = 0;
  for (const auto& f : gates_test::served_formats()) {
    for (const SetOf& set : sets_of(*f)) {
      ++sets;
      for (std::size_t i = 0; i < set.entry->frames->size(); ++i) {
        const auto png = (*set.entry->frames)[i];
        SCOPED_TRACE(testing::Message() << f->id << " " << set.entry->state.id << " frame " << i);
        PngHeader header;
        std::string error;
        ASSERT_TRUE(gates_test::read_png_header(png, header, error)) << error;
        EXPECT_EQ(header.width, set.width);
        EXPECT_EQ(header.height, set.height);
        EXPECT_EQ(header.bit_depth, 8);
        EXPECT_EQ(header.colour_type, 6);
        EXPECT_EQ(header.interlace, 0);
        ++count;
        bytes += png.size();
      }
    }
  }
  EXPECT_EQ(sets, 42u);
  EXPECT_EQ(count, 357u);
  // What the frames add to the module.
  EXPECT_LE(bytes, 60u * 1024 * 1024);
}

struct Decoded {
  PngHeader header;
  std::vector<std::uint8_t> pixels;
  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return pixels[(std::size_t(y) * header.width + x) * 4 + 3]; }
};

Decoded decode(std::span<const std::uint8_t> png) {
  Decoded d;
  std::string error;
  EXPECT_TRUE(gates_test::decode_rgba8(png, d.header, d.pixels, error)) << error;
  return d;
}

// Black outside the window and transparent inside, with every change between the two in the
// outer quarter of the frame (the gate cache keeps only the outer quarters). Corners may be
// rounded into the window by up to `corner` pixels.
void check_gate_frame(const Decoded& d, const GateGeometry& g, bool hard, std::uint32_t corner) {
  const std::uint32_t W = d.header.width, H = d.header.height;
  const auto x0 = static_cast<std::uint32_t>(g.top_left.x), x1 = static_cast<std::uint32_t>(g.top_right.x);
  const auto y0 = static_cast<std::uint32_t>(g.top_left.y), y1 = static_cast<std::uint32_t>(g.bottom_left.y);
  const std::uint32_t margin = hard ? 0 : 24;
  std::size_t soft = 0;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::uint8_t* p = &d.pixels[(std::size_t(y) * W + x) * 4];
      const std::uint8_t a = p[3];
      if (a > 0) {
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
      }
      const bool in_corner = (x < x0 + margin + corner || x >= x1 - margin - corner) &&
                             (y < y0 + margin + corner || y >= y1 - margin - corner);
      const bool inner = x >= x0 + margin && x < x1 - margin && y >= y0 + margin && y < y1 - margin && !in_corner;
      const bool outer = x + margin < x0 || x >= x1 + margin || y + margin < y0 || y >= y1 + margin;
      if (inner) {
        ASSERT_EQ(a, 0) << x << "," << y;
      }
      if (outer) {
        ASSERT_EQ(a, 255) << x << "," << y;
      }
      const bool centre_half = x >= W / 4 && x < 3 * W / 4 && y >= H / 4 && y < 3 * H / 4;
      if (centre_half) {
        ASSERT_EQ(a, 0) << x << "," << y;
      }
      if (a > 0 && a < 255) ++soft;
    }
  }
  if (hard) {
    EXPECT_EQ(soft, 0u);
  } else {
    // A soft edge all the way round.
    EXPECT_GT(soft, std::size_t(2 * ((x1 - x0) + (y1 - y0))));
  }
}

// Column at which the left edge crosses half opacity on row y.
float left_edge(const Decoded& d, std::uint32_t y) {
  for (std::uint32_t x = 0; x + 1 < d.header.width; ++x) {
    if (d.alpha(x, y) >= 128 && d.alpha(x + 1, y) < 128) return float(x) + 0.5f;
  }
  return -1.0f;
}

TEST(GateImages, GateFramesAreBlackOutsideTheWindowWithASoftIrregularEdge) {
  for (const auto& f : gates_test::served_formats()) {
    for (std::size_t s = 0; s < f->gates.size(); ++s) {
      SCOPED_TRACE(testing::Message() << f->id << " " << f->gates[s].state.id);
      const Decoded d = decode((*f->gates[s].frames)[0]);
      ASSERT_FALSE(d.pixels.empty());
      check_gate_frame(d, f->geometry, s == 3, s == 3 ? 0 : static_cast<std::uint32_t>(f->gates[s].parameter));
      if (s == 3) continue;
      // The edge wanders along the side, a few pixels at most.
      float lo = 1e9f, hi = -1e9f;
      for (std::uint32_t y = d.header.height / 3; y < 2 * d.header.height / 3; y += 7) {
        const float e = left_edge(d, y);
        lo = std::min(lo, e);
        hi = std::max(hi, e);
      }
      EXPECT_GT(hi - lo, 1.0f);
      EXPECT_LT(hi - lo, 16.0f);
    }
  }
}

TEST(GateImages, EachFrameOfAStyleHasItsOwnEdge) {
  const auto super35 = gates_test::served_formats()[4];
  const auto& frames = *super35->gates[0].frames;
  std::vector<std::vector<float>> edges;
  for (const auto png : frames) {
    const Decoded d = decode(png);
    check_gate_frame(d, super35->geometry, false, static_cast<std::uint32_t>(super35->gates[0].parameter));
    std::vector<float> edge;
    for (std::uint32_t y = 300; y < 1900; y += 50) edge.push_back(left_edge(d, y));
    edges.push_back(edge);
  }
  for (std::size_t a = 0; a < edges.size(); ++a) {
    for (std::size_t b = a + 1; b < edges.size(); ++b) EXPECT_NE(edges[a], edges[b]) << a << " " << b;
  }
}

TEST(GateImages, PerforationStripsAreDarkOnNegativeLightOnPositiveAndOutsideThePicture) {
  for (const auto& f : gates_test::served_formats()) {
    const float gate_width = f->geometry.frame_size.x;
    // Columns a strip may cover without reaching into the picture on the sides it is shown on.
    float room = 1e9f;
    if (f->negative_perforation.left) room = std::min(room, float(f->geometry.top_left.x));
    if (f->negative_perforation.right) room = std::min(room, gate_width - f->geometry.top_right.x);
    for (const auto* strip : {&f->negative_perforation, &f->positive_perforation}) {
      const bool negative = strip == &f->negative_perforation;
      for (std::size_t i = 0; i < strip->frames->size(); ++i) {
        SCOPED_TRACE(testing::Message() << f->id << (negative ? " negative " : " positive ") << i);
        const Decoded d = decode((*strip->frames)[i]);
        ASSERT_EQ(d.header.height, static_cast<std::uint32_t>(f->geometry.frame_size.y));
        // A print's strip as the overscan shows it, lifted by the format's perforation exposure.
        const double lift = negative ? 1.0 : std::exp2(f->perforation_exposure);
        const auto shown = [&](std::uint8_t v) { return std::min(1.0, lift * v / 255.0); };
        double luma = 0;
        std::size_t opaque = 0;
        std::uint32_t last_column = 0;
        for (std::uint32_t y = 0; y < d.header.height; ++y) {
          for (std::uint32_t x = 0; x < d.header.width; ++x) {
            const std::uint8_t* p = &d.pixels[(std::size_t(y) * d.header.width + x) * 4];
            if (p[3] == 0) continue;
            last_column = std::max(last_column, x);
            if (p[3] < 255) continue;
            luma += 0.299 * shown(p[0]) + 0.587 * shown(p[1]) + 0.114 * shown(p[2]);
            ++opaque;
          }
        }
        ASSERT_GT(opaque, std::size_t(d.header.height) * 100);
        luma /= double(opaque);
        if (negative) {
          EXPECT_LT(luma, 0.35);
        } else {
          // Light, but not a white field.
          EXPECT_GT(luma, 0.6);
          EXPECT_LT(luma, 0.9);
        }
        EXPECT_LT(float(last_column), room);
      }
    }
  }
}

// Formats that share their pictures (the same geometry, or the same strip) hold equal frames,
// each set its own copy.
TEST(GateImages, FormatsOfOneFilmShareTheirPictures) {
  const auto list = gates_test::served_formats();
  const auto& standard16 = *list[1];
  const auto& super35 = *list[4];
  for (std::size_t s = 0; s < 3; ++s) {
    for (std::size_t i = 0; i < 10; ++i) {
      const auto a = (*standard16.gates[s].frames)[i], b = (*super35.gates[s].frames)[i];
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << s << " " << i;
      EXPECT_NE(a.data(), b.data());
    }
  }
  for (std::size_t i = 0; i < 10; ++i) {
    const auto a = (*list[1]->negative_perforation.frames)[i];
    for (std::size_t f : {2, 3}) {
      const auto b = (*list[f]->negative_perforation.frames)[i];
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << f << " " << i;
    }
  }
}

}  // namespace
}  // namespace tessaran
