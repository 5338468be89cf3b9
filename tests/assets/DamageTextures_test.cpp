// The embedded film-damage patch images: their PNG form read from the file bytes themselves,
// their marks decoded with OpenCV, and the generator's output compared with what the module
// carries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "framework/assets/DamageKinds.h"
#include "framework/assets/DamageTextures.h"

extern "C" const unsigned char tessaran_damage_patches[];
extern "C" const unsigned char tessaran_damage_patches_end[];

namespace tessaran {
namespace {

struct Group {
  int count, width, height;
};

struct TableCase {
  const char* kind;
  const DamageTextureTable& (*table)();
  std::vector<Group> groups;
};

const std::vector<TableCase>& table_cases() {
  static const std::vector<TableCase> cases = {
      {"dust", &dust_textures, {{200, 128, 128}, {200, 16, 16}, {200, 32, 32}, {200, 64, 64}}},
      {"hairs", &hairs_textures, {{200, 128, 128}, {200, 256, 256}, {200, 64, 64}}},
      {"scratches", &scratches_textures, {{50, 256, 1024}, {50, 64, 128}, {50, 128, 256}, {50, 128, 512}}},
  };
  return cases;
}

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(DamageTextures, TablesHoldEightBitRgbPngsInTheirSizeOrder) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const auto& c : table_cases()) {
    const DamageTextureTable& table = c.table();
    std::size_t total = 0;
    for (const auto& g : c.groups) total += static_cast<std::size_t>(g.count);
    ASSERT_EQ(table.size(), total) << c.kind;
    std::size_t i = 0;
    for (const auto& g : c.groups) {
      for (int n = 0; n < g.count; ++n, ++i) {
        const auto& png = table[i];
        ASSERT_GE(png.size(), 33u) << c.kind << " " << i;
        ASSERT_TRUE(std::equal(signature, signature + 8, png.begin())) << c.kind << " " << i;
        // The first chunk is IHDR: width, height, bit depth, colour type, compression, filter,
        // interlace.
        ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(big_endian(png, 16), static_cast<std::uint32_t>(g.width)) << c.kind << " " << i;
        EXPECT_EQ(big_endian(png, 20), static_cast<std::uint32_t>(g.height)) << c.kind << " " << i;
        EXPECT_EQ(png[24], 8) << "bit depth of " << c.kind << " " << i;
        EXPECT_EQ(png[25], 2) << "colour type of " << c.kind << " " << i;
        EXPECT_EQ(png[28], 0) << "interlace of " << c.kind << " " << i;
      }
    }
  }
  // The kinds refer to these tables, in kind order.
  ASSERT_EQ(damage_kinds().size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(&damage_kinds()[k].textures(), &table_cases()[k].table());
}

// Bounding box of the texels brighter than a quarter, and their share of the image.
struct Marks {
  cv::Rect box;
  double lit_share = 0;
  int brightest = 0;
  bool broken = false;  // a dark row between lit rows
};

Marks marks_of(const cv::Mat& grey) {
  Marks m;
  const cv::Mat lit = grey > 64;
  m.lit_share = cv::countNonZero(lit) / static_cast<double>(grey.total());
  std::vector<cv::Point> points;
  cv::findNonZero(lit, points);
  if (!points.empty()) m.box = cv::boundingRect(points);
  double max = 0;
  cv::minMaxLoc(grey, nullptr, &max);
  m.brightest = static_cast<int>(max);
  for (int y = m.box.y; y < m.box.y + m.box.height; ++y) m.broken |= cv::countNonZero(lit.row(y)) == 0;
  return m;
}

TEST(DamageTextures, LightMarksOnBlackWithEqualChannelsShapedByKind) {
  for (const auto& c : table_cases()) {
    const DamageTextureTable& table = c.table();
    for (std::size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(i));
      const cv::Mat image = cv::imdecode(table[i], cv::IMREAD_UNCHANGED);
      ASSERT_EQ(image.type(), CV_8UC3);
      cv::Mat planes[3];
      cv::split(image, planes);
      ASSERT_EQ(cv::countNonZero(planes[0] != planes[1]), 0);
      ASSERT_EQ(cv::countNonZero(planes[1] != planes[2]), 0);
      const cv::Mat& grey = planes[0];
      const Marks m = marks_of(grey);
      ASSERT_GE(m.brightest, 128) << "no light mark";
      // Black ground: the corners are dark.
      for (const cv::Point corner : {cv::Point(0, 0), cv::Point(grey.cols - 1, grey.rows - 1)}) {
        EXPECT_LT(grey.at<std::uint8_t>(corner), 8);
      }
      const std::string kind = c.kind;
      if (kind == "dust") {
        // A speck near the middle, never touching the edges; a large part of the smallest
        // images, so that it stays visible when shrunk.
        EXPECT_LT(m.lit_share, 0.45);
        EXPECT_GT(m.box.x, 0);
        EXPECT_GT(m.box.y, 0);
        EXPECT_LT(m.box.br().x, grey.cols);
        EXPECT_LT(m.box.width, grey.cols * 0.9);
      } else if (kind == "hairs") {
        // A strand: long (even when it curls) but thin.
        EXPECT_GT(std::max(m.box.width, m.box.height), grey.cols * 0.25);
        EXPECT_LT(m.lit_share, 0.2);
      } else {
        // A tall line from near the top to near the bottom, without a break.
        EXPECT_GT(m.box.height, grey.rows * 0.85);
        EXPECT_LT(m.box.width, grey.cols * 0.6);
        EXPECT_FALSE(m.broken);
      }
    }
  }
}

// The texels a frame reads of a patch shrunk by `shrink` (one in every 1/shrink along each axis,
// starting at `phase`), lit where brighter than `level`.
cv::Mat nearest_shrink(const cv::Mat& grey, double shrink, cv::Point2d phase, int level) {
  const int w = static_cast<int>(grey.cols * shrink) + 1, h = static_cast<int>(grey.rows * shrink) + 1;
  cv::Mat read(h, w, CV_8U, cv::Scalar(0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int tx = static_cast<int>(phase.x + x / shrink), ty = static_cast<int>(phase.y + y / shrink);
      if (tx < grey.cols && ty < grey.rows) read.at<std::uint8_t>(y, x) = grey.at<std::uint8_t>(ty, tx) > level ? 255 : 0;
    }
  return read;
}

// On a 1080p frame the stage shows hairs and dust at 0.2 .. 0.5 of their size and scratches at
// 0.04 .. 0.1 (their default scale is a fifth of the others'), each frame texel reading one
// patch texel. At the smallest of those sizes, wherever the reads fall, every hair and every
// scratch is still one line of neighbouring texels and every dust speck still shows. A texel
// counts where its weight over a frame (luminance squared) is above 0.02.
TEST(DamageTextures, EveryMarkSurvivesTheShrinkOfA1080pFrame) {
  const int level = static_cast<int>(std::ceil(std::sqrt(0.02) * 255.0));
  const struct {
    const DamageTextureTable& (*table)();
    double shrink;
    bool line;
  } cases[] = {{&hairs_textures, 0.2, true}, {&scratches_textures, 0.04, true}, {&dust_textures, 0.2, false}};
  for (const auto& c : cases) {
    const DamageTextureTable& table = c.table();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const cv::Mat grey = cv::imdecode(table[i], cv::IMREAD_GRAYSCALE);
      const double step = 1.0 / c.shrink;
      for (const double px : {0.0, 0.37, 0.71})
        for (const double py : {0.0, 0.53, 0.89}) {
          const cv::Mat read = nearest_shrink(grey, c.shrink, {px * step, py * step}, level);
          cv::Mat labels;
          const int runs = cv::connectedComponents(read, labels, 8) - 1;
          ASSERT_GE(runs, 1) << "image " << i << " of " << (c.line ? "a line kind" : "dust") << " vanished at "
                             << c.shrink;
          // Dust may keep crumbs apart from its speck; a line must not fall apart.
          if (c.line) {
            ASSERT_EQ(runs, 1) << "image " << i << " shrunk by " << c.shrink << " breaks up";
          }
        }
    }
  }
}

TEST(DamageTextures, TheGeneratorDrawsTheCarriedPackAgainByteForByte) {
  const std::filesystem::path out = std::filesystem::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                                    "damage_patches_again.pack";
  const std::string command =
      std::string(TESSARAN_TEST_BINARY_DIR) + "/tessaran_damage_patch_generator " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out, std::ios::binary);
  const std::vector<unsigned char> drawn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<unsigned char> carried(tessaran_damage_patches, tessaran_damage_patches_end);
  EXPECT_EQ(drawn.size(), carried.size());
  EXPECT_TRUE(drawn == carried);
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace tessaran
