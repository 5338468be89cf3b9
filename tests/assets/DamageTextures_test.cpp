// The embedded film-damage patch images: their PNG form read from the file bytes themselves,
// their marks decoded with OpenCV, and the generator's output compared with what the module
// carries.
#include <gtest/gtest.h>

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
    int broken = 0;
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
      // Black ground: the corners are dark and the marks cover a small part.
      for (const cv::Point corner : {cv::Point(0, 0), cv::Point(grey.cols - 1, grey.rows - 1)}) {
        EXPECT_LT(grey.at<std::uint8_t>(corner), 8);
      }
      EXPECT_LT(m.lit_share, 0.3);
      const std::string kind = c.kind;
      if (kind == "dust") {
        // A speck near the middle, never touching the edges.
        EXPECT_GT(m.box.x, 0);
        EXPECT_GT(m.box.y, 0);
        EXPECT_LT(m.box.br().x, grey.cols);
        EXPECT_LT(m.box.width, grey.cols * 0.9);
      } else if (kind == "hairs") {
        // A strand: long (even when it curls) but thin.
        EXPECT_GT(std::max(m.box.width, m.box.height), grey.cols * 0.2);
        EXPECT_LT(m.lit_share, 0.06);
      } else {
        // A tall, thin line down most of the image.
        EXPECT_GT(m.box.height, grey.rows / 2);
        EXPECT_LT(m.box.width, grey.cols * 0.4);
        broken += m.broken;
      }
    }
    if (std::string(c.kind) == "scratches") {
      EXPECT_GT(broken, 100) << "scratches break off here and there";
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
