// The false-colour display: luminance bands to palette entries, the legend drawn from the
// generated images (entry 0 at the bottom of the bar), the colours without a legend when its
// images are missing or broken, and the display as a stage of the post chain.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "common/Log.h"
#include "framework/EngineSettings.h"
#include "framework/FalseColors.h"
#include "framework/FalseColorsLegend.h"
#include "framework/processor/Post.h"
#include "framework/support/FrameworkTest.h"

namespace tessaran {
namespace {

using test::gpu_queue;

constexpr float kY[3] = {0.2125f, 0.7154f, 0.0721f};

// The palette entry a luminance falls in, computed on the host.
int entry_of(double luminance) {
  if (!(luminance > 0.0)) return 0;
  return static_cast<int>(std::min(15.0, std::floor(luminance * 15.0)));
}

void expect_entry(const float* texel, int entry, const std::string& where) {
  const auto& colour = processor::false_color_palette()[static_cast<std::size_t>(entry)];
  EXPECT_EQ(texel[0], colour.x) << where << " entry " << entry;
  EXPECT_EQ(texel[1], colour.y) << where << " entry " << entry;
  EXPECT_EQ(texel[2], colour.z) << where << " entry " << entry;
}

// The palette entry whose colour the texel holds, or -1.
int entry_shown(const float* texel, float tolerance = 1e-6f) {
  const auto& palette = processor::false_color_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (std::abs(texel[0] - palette[i].x) <= tolerance && std::abs(texel[1] - palette[i].y) <= tolerance &&
        std::abs(texel[2] - palette[i].z) <= tolerance)
      return static_cast<int>(i);
  }
  return -1;
}

class FalseColors : public ::testing::Test {
 protected:
  void SetUp() override { type_ = processor::false_color_type(); }
  void TearDown() override { processor::set_false_color_type(type_); }
  std::int32_t type_ = 0;
};

TEST_F(FalseColors, BandCentresMapToTheirEntriesAndAlphaPassesThrough) {
  // Greys at the centre of every band, then the edges the palette is defined by: 1 and above
  // is the last entry, anything below 0 (and NaN) the first. Alpha differs per texel.
  std::vector<float> pixels;
  std::vector<int> expected;
  auto add = [&](float r, float g, float b, int entry) {
    pixels.insert(pixels.end(), {r, g, b, 0.05f + 0.01f * static_cast<float>(expected.size())});
    expected.push_back(entry);
  };
  for (int k = 0; k < 15; ++k) {
    const float v = (static_cast<float>(k) + 0.5f) / 15.0f;
    add(v, v, v, k);
  }
  add(1.0f, 1.0f, 1.0f, 15);
  add(4.0f, 4.0f, 4.0f, 15);
  add(-0.3f, -0.3f, -0.3f, 0);
  add(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f, 0);
  // Colours are judged by their luminance, with these weights: pure green of 0.5 is 0.3577.
  add(0.0f, 0.5f, 0.0f, entry_of(0.5 * kY[1]));
  add(0.9f, 0.1f, 0.7f, entry_of(0.9 * kY[0] + 0.1 * kY[1] + 0.7 * kY[2]));

  const auto width = static_cast<std::uint64_t>(expected.size());
  auto source = test::make_texture(pixels, width, 1);
  auto destination = test::make_flat(width, 1, 0.123f, 0.456f, 0.789f, 0.0f);
  // Without the legend the stage reads its own source, also when the destination is another
  // texture holding something else.
  FalseColorsKernel kernel(gpu_queue(), FalseColorsKernel::Options{false}, source, destination, true);
  kernel.process();
  EXPECT_FALSE(kernel.draws_legend());
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expect_entry(&out[4 * i], expected[i], "texel " + std::to_string(i));
    EXPECT_EQ(out[4 * i + 3], pixels[4 * i + 3]) << "alpha of texel " << i;
  }
}

TEST_F(FalseColors, LegendSizeVariantFollowsTheWidth) {
  for (const auto& [width, index] : {std::pair<std::uint64_t, int>{640, 0}, {1024, 0}, {1025, 1}, {1920, 1},
                                     {4096, 1}, {4097, 2}, {8192, 2}})
    EXPECT_EQ(FalseColorsKernel::size_index(width), index) << width;
}

TEST_F(FalseColors, GeneratedLegendImagesHaveTheirLayout) {
  const auto gradient_bytes = overlay::false_color_gradient_table()[1].bytes;
  const auto scale_bytes = overlay::false_color_scale_table()[1].bytes;
  EXPECT_EQ(overlay::false_color_gradient_table()[2].name, "falsecolor_gradient_8k");
  EXPECT_EQ(overlay::false_color_scale_table()[0].name, "falsecolor_scale_1k");
  auto decode = [](std::span<const unsigned char> bytes) {
    return cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, const_cast<unsigned char*>(bytes.data())),
                        cv::IMREAD_UNCHANGED);
  };
  const cv::Mat gradient = decode(gradient_bytes), scale = decode(scale_bytes);
  ASSERT_EQ(gradient.type(), CV_8UC4);
  ASSERT_EQ(scale.type(), CV_8UC4);
  EXPECT_EQ(gradient.size(), cv::Size(3840, 2160));
  EXPECT_EQ(scale.size(), cv::Size(3840, 2160));

  // The ramp: opaque grey in columns 163-222 and rows 151-2008, 255 down to row 191, falling
  // row by row to 0 at 2006-2008; transparent around it.
  int previous = 256;
  for (int row = 151; row <= 2008; ++row) {
    const auto p = gradient.at<cv::Vec4b>(row, 190);
    ASSERT_EQ(p[3], 255) << row;
    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << row;
    ASSERT_LE(p[0], previous) << row;
    ASSERT_GE(p[0], previous - 1) << "no code value skipped, row " << row;
    previous = p[0];
    ASSERT_EQ(gradient.at<cv::Vec4b>(row, 163), p);
    ASSERT_EQ(gradient.at<cv::Vec4b>(row, 222), p);
    ASSERT_EQ(gradient.at<cv::Vec4b>(row, 162)[3], 0);
    ASSERT_EQ(gradient.at<cv::Vec4b>(row, 223)[3], 0);
  }
  EXPECT_EQ(gradient.at<cv::Vec4b>(191, 190)[0], 255);
  EXPECT_LT(gradient.at<cv::Vec4b>(200, 190)[0], 255);
  EXPECT_GT(gradient.at<cv::Vec4b>(2005, 190)[0], 0);
  EXPECT_EQ(gradient.at<cv::Vec4b>(2006, 190)[0], 0);
  EXPECT_EQ(gradient.at<cv::Vec4b>(150, 190)[3], 0);
  EXPECT_EQ(gradient.at<cv::Vec4b>(2009, 190)[3], 0);
  EXPECT_EQ(cv::countNonZero(gradient.reshape(1, 0).col(3)), 0) << "column 0 is transparent";

  // The scale: a half-transparent grey panel over columns 0-162, rows 105-2054, white labels
  // at the top, middle and bottom of the ramp, ticks reaching column 162.
  EXPECT_EQ(scale.at<cv::Vec4b>(110, 5), cv::Vec4b(127, 127, 127, 129));
  EXPECT_EQ(scale.at<cv::Vec4b>(2054, 162), cv::Vec4b(127, 127, 127, 129));
  EXPECT_EQ(scale.at<cv::Vec4b>(104, 5)[3], 0);
  EXPECT_EQ(scale.at<cv::Vec4b>(2055, 5)[3], 0);
  EXPECT_EQ(scale.at<cv::Vec4b>(1000, 163)[3], 0);
  for (const auto& [top, bottom] : {std::pair{148, 185}, {1083, 1120}, {1974, 2011}}) {
    const cv::Mat label = scale(cv::Range(top, bottom + 1), cv::Range(0, 120));
    std::vector<cv::Mat> planes;
    cv::split(label, planes);
    EXPECT_GT(cv::countNonZero(planes[0] == 255), 50) << "label at rows " << top;
    EXPECT_EQ(scale.at<cv::Vec4b>((top + bottom) / 2, 162), cv::Vec4b(255, 255, 255, 255)) << "tick at " << top;
  }
}

TEST_F(FalseColors, LegendBarShowsTheBandsWithEntryZeroAtTheBottom) {
  // Type 1000 (what the plug-in stores at load): rows count from the bottom of the picture, so
  // the legend is drawn mirrored top to bottom and its bar ends low with entry 0.
  processor::set_false_color_type(1000);
  const int w = 1920, h = 1080;
  auto frame = test::make_flat(w, h, 0.5f, 0.5f, 0.5f, 0.6f);
  auto destination = test::make_empty(w, h);
  FalseColorsKernel kernel(gpu_queue(), FalseColorsKernel::Options{true}, frame, destination, true);
  ASSERT_TRUE(kernel.draws_legend());
  EXPECT_EQ(kernel.get_fitted_overlay()->get_width(), 1920u);
  EXPECT_EQ(kernel.get_fitted_overlay()->get_height(), 1080u);
  kernel.process();
  const auto out = test::read_pixels(destination);
  auto at = [&](int x, int y) { return &out[(static_cast<std::size_t>(y) * w + x) * 4]; };

  // Away from the legend the frame shows the band of 0.5 (entry 7); the legend pass made it
  // opaque.
  expect_entry(at(1000, 500), 7, "frame");
  EXPECT_EQ(at(1000, 500)[3], 1.0f);
  // The bar (columns 82-111 at this size, rows 75-1004 once mirrored) walks the bands upwards
  // from entry 0 to entry 14 (code 255 decodes to 255/256, short of entry 15). Its ends blend
  // with the frame through the resampling, so the walk is checked a few rows inside them.
  std::vector<int> column;
  for (int y = 0; y < h; ++y) column.push_back(entry_shown(at(96, y)));
  EXPECT_EQ(column[70], 7) << "below the bar";
  EXPECT_EQ(column[1010], 7) << "above the bar";
  EXPECT_EQ(column[80], 0);
  EXPECT_EQ(column[1000], 14);
  int previous = 0;
  std::vector<bool> seen(16, false);
  for (int y = 80; y <= 1000; ++y) {
    ASSERT_GE(column[y], previous) << "row " << y;
    previous = column[y];
    seen[static_cast<std::size_t>(column[y])] = true;
  }
  for (int e = 0; e <= 14; ++e) EXPECT_TRUE(seen[static_cast<std::size_t>(e)]) << "entry " << e;
  EXPECT_FALSE(seen[15]);
  // The scale panel lies over the coloured frame left of the bar: no palette colour shows there.
  EXPECT_EQ(entry_shown(at(40, 540), 1e-3f), -1);
  // Right of the bar the frame is untouched by the legend.
  expect_entry(at(120, 540), 7, "right of the bar");
}

TEST_F(FalseColors, OtherTypesMirrorOtherwise) {
  // 999 mirrors left to right (the bar moves to the right edge), other values not at all; in
  // both the PNG's top row stays at row 0, so entry 0 shows at the high rows.
  for (const auto& [type, bar_x] : {std::pair{999, 1920 - 1 - 96}, {0, 96}}) {
    SCOPED_TRACE(type);
    processor::set_false_color_type(type);
    auto frame = test::make_flat(1920, 1080, 0.5f, 0.5f, 0.5f);
    auto destination = test::make_empty(1920, 1080);
    FalseColorsKernel(gpu_queue(), FalseColorsKernel::Options{true}, frame, destination, true).process();
    const auto out = test::read_pixels(destination);
    auto at = [&](int x, int y) { return &out[(static_cast<std::size_t>(y) * 1920 + x) * 4]; };
    // Ramp rows 1990 (code 2) and 200 (code 254) of the 2160-row image.
    EXPECT_EQ(entry_shown(at(bar_x, 995)), 0);
    EXPECT_EQ(entry_shown(at(bar_x, 100)), 14);
    EXPECT_EQ(entry_shown(at(bar_x, 1040)), 7) << "below the bar";
  }
}

// The legend caches of a test: images given as bytes.
class BytesCache : public overlay::image_cache {
 public:
  BytesCache(std::int32_t family, std::vector<std::uint8_t> bytes) : image_cache(family), bytes_(std::move(bytes)) {}
  using image_cache::get;
  std::shared_ptr<TextureHolder> get(void* q, int index, const states::StreamSpace& space) override {
    const overlay::image_entry table[] = {{0, "a", bytes_}, {1, "b", bytes_}, {2, "c", bytes_}};
    return load_entry(table, q, index, space);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::size_t log_count(const std::string& needle) {
  std::ifstream in(log_path());
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::size_t count = 0;
  for (auto at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++count;
  return count;
}

TEST_F(FalseColors, BrokenOrMissingLegendStillColoursTheFrame) {
  const auto& scale_png = overlay::false_color_scale_table()[0].bytes;
  std::vector<std::uint8_t> corrupt(scale_png.begin(), scale_png.begin() + 200);  // cut short
  BytesCache broken(91, corrupt), missing(92, {});
  BytesCache scale(93, std::vector<std::uint8_t>(scale_png.begin(), scale_png.end()));
  const std::string line = " **** overlay cache error: 92:";  // family 91 + size variant 1
  const std::size_t before = log_count(line);
  struct Case {
    const char* name;
    overlay::image_cache* gradient;
  };
  for (const auto& c : {Case{"corrupt", &broken}, Case{"missing", &missing}}) {
    SCOPED_TRACE(c.name);
    // Two frames, as two renders would make them.
    for (int frame = 0; frame < 2; ++frame) {
      auto source = test::make_flat(1280, 720, 0.05f, 0.05f, 0.05f, 0.5f);
      auto destination = test::make_empty(1280, 720);
      FalseColorsKernel kernel(gpu_queue(), FalseColorsKernel::Options{true}, source, destination, *c.gradient,
                               scale, true);
      EXPECT_FALSE(kernel.draws_legend());
      ASSERT_NO_THROW(kernel.process());
      const auto out = test::read_pixels(destination);
      for (std::size_t i = 0; i < out.size() / 4; i += 997) {
        expect_entry(&out[4 * i], 0, "texel " + std::to_string(i));
        ASSERT_EQ(out[4 * i + 3], 0.5f);
      }
    }
  }
  EXPECT_EQ(log_count(line), before + 1) << "told once";
}

TEST_F(FalseColors, ASecondLoadOnTheSameDeviceComesFromTheCache) {
  auto& cache = overlay::false_color_gradient_image::instance();
  const auto first = cache.get(gpu_queue(), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_width(), 3840u);
  EXPECT_EQ(first->get_height(), 2160u);
  const std::size_t entries = cache.size();
  // A second queue of the same pooled context.
  cl_command_queue second = test::borrow_queue();
  ASSERT_NE(second, gpu_queue());
  EXPECT_EQ(cache.get(second, 1), first);
  EXPECT_EQ(cache.size(), entries);
}

TEST_F(FalseColors, PostChainRunsTheDisplayInAndOutOfPlace) {
  // Gate weave and the input transforms out of the way; the output blend at full impact.
  State state = test::unavailable_state();
  state.output.available = true;
  state.output.false_colors.available = true;
  state.output.false_colors.enabled = true;
  const int w = 64, h = 40;
  std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
    // Never on a band edge, where the host's and the device's rounding could disagree.
    const float v = (static_cast<float>(i % static_cast<std::size_t>(w)) + 0.37f) / static_cast<float>(w);
    pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = v;
    pixels[4 * i + 3] = 0.75f;
  }
  for (bool scale : {false, true}) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(scale ? "legend" : "no legend") + (in_place ? ", in place" : ", ping-pong"));
      state.output.false_colors.scale_enabled = scale;
      processor::Post post(gpu_queue(), state);
      ASSERT_TRUE(post.false_colors && post.output_blend);
      EXPECT_EQ(post.stream_in, nullptr);
      post.update(state);
      auto source = test::make_texture(pixels, w, h);
      auto destination = in_place ? source : test::make_empty(w, h);
      post.set_unprocessed_source(source);
      post.process(source, destination, in_place);
      const auto out = test::read_pixels(destination);
      // Right of the legend (it spans a fifth of the width at most) every texel shows its band.
      for (int y = 0; y < h; ++y)
        for (int x = w / 4; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          ASSERT_EQ(entry_shown(&out[4 * i]), entry_of(pixels[4 * i])) << x << "," << y;
          ASSERT_EQ(out[4 * i + 3], scale ? 1.0f : 0.75f);
        }
    }
  }
  // Switched off: the frame passes unchanged.
  state.output.false_colors.enabled = false;
  processor::Post post(gpu_queue(), state);
  post.update(state);
  auto source = test::make_texture(pixels, w, h);
  auto destination = test::make_empty(w, h);
  post.set_unprocessed_source(source);
  post.process(source, destination, false);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], pixels[i], 1e-6) << i;
}

}  // namespace
}  // namespace tessaran
