// Separable convolution on channel buffers: the split and join with their tone curves, the
// general UnaryKernel against ImageMagick's correlation, the Gaussian blur and the optical
// resolution against host convolutions.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "gpu/BlurWeights.h"
#include "gpu/OpticalResolution.h"
#include "gpu/UnaryKernel.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

// Host separable correlation of every channel with the whole tap range -half..+half.
int fold(int p, int n, int mode, bool& keep) {
  // keep stays true except in border mode, where a tap outside 0..n-1 is dropped. Wrap mode
  // mirrors about the edge texels without repeating them: with n = 5, p = -2 becomes 2 and p = 6
  // becomes 3. The final clamp covers clamp mode and any mirror that still overshoots; in border
  // mode its result is ignored when keep is false.
  keep = true;
  if (mode == TSRN_ADDRESS_BORDER) keep = p >= 0 && p < n;
  if (mode == TSRN_ADDRESS_WRAP) {
    if (p < 0) p = -p;
    if (p >= n) p = n - 1 - (p - n);
  }
  return std::clamp(p, 0, n - 1);
}

// The row pass writes into line and the column pass reads line into out. Tap i lands at offset i -
// size / 2, so weight 0 meets the leftmost neighbour (correlation, not convolution). A four-weight
// list covers -2..+1, which puts the extra tap on the negative side.
cv::Mat correlate(const cv::Mat& src, const std::vector<float>& row, const std::vector<float>& column, int mode,
                  std::array<bool, 4> channels = {true, true, true, true}) {
  // Both buffers start as copies, so channels switched off keep their source values through both
  // passes.
  cv::Mat line = src.clone(), out = src.clone();
  const int hr = static_cast<int>(row.size()) / 2, hc = static_cast<int>(column.size()) / 2;
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x)
      for (int c = 0; c < 4; ++c) {
        if (!channels[c]) continue;
        double sum = 0;
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
          bool keep;
          const int p = fold(x + i - hr, src.cols, mode, keep);
          if (keep) sum += row[i] * src.at<cv::Vec4f>(y, p)[c];
        }
        line.at<cv::Vec4f>(y, x)[c] = static_cast<float>(sum);
      }
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x)
      for (int c = 0; c < 4; ++c) {
        if (!channels[c]) continue;
        double sum = 0;
        for (int i = 0; i < static_cast<int>(column.size()); ++i) {
          bool keep;
          const int p = fold(y + i - hc, src.rows, mode, keep);
          if (keep) sum += column[i] * line.at<cv::Vec4f>(p, x)[c];
        }
        out.at<cv::Vec4f>(y, x)[c] = static_cast<float>(sum);
      }
  return out;
}

// Both callbacks ignore their int and user-data arguments. They hand back the fixed list with a
// factor of 1.0, so the kernel never runs at reduced resolution.
UnaryKernel::Options fixed_weights(const std::vector<float>& row, const std::vector<float>& column, int mode) {
  UnaryKernel::Options options;
  options.row_weights = [row](int, std::vector<float>& w, const std::any&) {
    w = row;
    return 1.0f;
  };
  options.column_weights = [column](int, std::vector<float>& w, const std::any&) {
    w = column;
    return 1.0f;
  };
  options.user_data = 1;
  options.edge_mode = mode;
  return options;
}

// Joins the weights with commas in std::to_string's six-decimal form, which follows the "5x1:" and
// "1x7:" geometry in the ImageMagick kernel string.
std::string list(const std::vector<float>& w) {
  std::string s;
  for (float v : w) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

TEST(UnaryKernel, ClampModeMatchesImageMagickCorrelate) {
  cv::Mat image(30, 40, CV_16UC3);
  // The upper bound of randu is exclusive, so the samples cover 0..65535.
  cv::randu(image, 0, 65536);
  const std::string in = test::temp_path("correlate_in.png"), out = test::temp_path("correlate_out.png");
  ASSERT_TRUE(cv::imwrite(in, image));
  // Asymmetric weights, so a mirrored kernel (convolution instead of correlation) would fail.
  const std::vector<float> row{0.05f, 0.1f, 0.5f, 0.25f, 0.1f};
  const std::vector<float> column{0.1f, 0.05f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f};
  // -virtual-pixel edge repeats the edge pixel, which is what clamp addressing does. The two
  // Correlate passes match the row-then-column order of correlate.
  ASSERT_TRUE(test::run_convert("'" + in + "' -virtual-pixel edge -morphology Correlate '5x1:" + list(row) +
                                "' -morphology Correlate '1x7:" + list(column) + "' '" + out + "'"));
  cv::Mat expected16 = cv::imread(out, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(expected16.type(), CV_16UC3);

  // Scales 16-bit BGR to 0..1 floats. The RGBA conversion adds an alpha of 1, so the alpha channel
  // compares equal.
  auto to_rgba = [](const cv::Mat& bgr16) {
    cv::Mat f, rgba;
    bgr16.convertTo(f, CV_32FC3, 1.0 / 65535.0);
    cv::cvtColor(f, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
  };
  cv::Mat src = to_rgba(image), expected = to_rgba(expected16);
  auto destination = test::make(40, 30);
  UnaryKernel(test::queue(), test::upload(src), destination, fixed_weights(row, column, TSRN_ADDRESS_CLAMP))
      .process();
  cv::Mat got = test::download(destination);
  // ImageMagick (16-bit) rounds after each pass.
  EXPECT_LT(test::max_difference(got, expected, {}, 3), 2.5 / 65535.0);
  // The host correlation does no intermediate rounding, so this comparison can be much tighter.
  EXPECT_LT(test::max_difference(got, correlate(src, row, column, TSRN_ADDRESS_CLAMP)), 1e-6);
}

TEST(UnaryKernel, BorderAndMirrorEdgesAndOneWeightLists) {
  cv::Mat src = test::random_image(21, 15, 31, -1.0f, 2.0f);
  const std::vector<float> row{0.2f, 0.3f, 0.1f, 0.25f, 0.15f}, column{0.4f, 0.35f, 0.25f};
  // Each edge mode is compared with the host fold of the same mode.
  for (int mode : {TSRN_ADDRESS_CLAMP, TSRN_ADDRESS_BORDER, TSRN_ADDRESS_WRAP}) {
    auto destination = test::make(21, 15);
    UnaryKernel(test::queue(), test::upload(src), destination, fixed_weights(row, column, mode)).process();
    EXPECT_LT(test::max_difference(test::download(destination), correlate(src, row, column, mode)), 1e-5) << mode;
  }
  // A one-weight list applies its weight to the texel itself: [1] copies.
  auto destination = test::make(21, 15);
  // Edge mode 0 is passed as a raw value. The single weight sits at offset 0 in both passes.
  UnaryKernel(test::queue(), test::upload(src), destination, fixed_weights({1.0f}, {1.0f}, 0)).process();
  EXPECT_LT(test::max_difference(test::download(destination), src), 1e-7);
}

TEST(GaussianBlur, ChannelsBlurAtTheirOwnRadiusAndAlphaIsKept) {
  cv::Mat src = test::random_image(36, 28, 32);
  // The destination is prefilled with alpha 0.125, so the result shows whether alpha comes from
  // the destination or from the blurred source.
  cv::Mat start(28, 36, CV_32FC4, cv::Vec4f(5, 5, 5, 0.125f));
  auto destination = test::upload(start);
  GaussianBlur blur(test::queue(), test::upload(src), destination, 3.0f);
  blur.process();
  cv::Mat got = test::download(destination);
  std::vector<float> weights;
  gaussian_blur_weights(3.0f, 0.001f, weights);
  // The expected image uses the same weights gaussian_blur_weights gives at accuracy 0.001. Alpha
  // is left out of the correlation and then forced to the prefilled 0.125.
  cv::Mat expected = correlate(src, weights, weights, TSRN_ADDRESS_CLAMP, {true, true, true, false});
  expected.forEach<cv::Vec4f>([](cv::Vec4f& p, const int*) { p[3] = 0.125f; });
  EXPECT_LT(test::max_difference(got, expected), 1e-5);

  // Radius 40 is blurred on a buffer a quarter the size and enlarged bicubically; a constant
  // stays constant up to the borders.
  const cv::Vec4f colour(0.2f, 0.4f, 0.8f, 1.0f);
  cv::Mat flat(48, 64, CV_32FC4, colour);
  auto wide = test::make(64, 48);
  GaussianBlur big(test::queue(), test::upload(flat), wide, std::array<float, 4>{40.0f, 40.0f, 40.0f, 40.0f});
  // A radius of 40 is halved twice, so channel 0 runs at a quarter of the resolution, matching the
  // 0.25 factor in the BlurWeights test.
  EXPECT_FLOAT_EQ(big.get_scale(0).x, 0.25f);
  big.process();
  EXPECT_LT(test::max_difference(test::download(wide), flat), 1e-5);

  // set_radius on a blur made without a Gaussian record starts from accuracy 0.001.
  GaussianBlur again(test::queue(), test::upload(src), destination, 0.0f);
  // Only red gets a radius. Its 2 gives the 7-weight list, and channels left at 0 have empty
  // lists, as gaussian_blur_weights(0) does.
  again.set_radius({2.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(again.get_row_weights(0).size(), 7u);
  EXPECT_TRUE(again.get_row_weights(1).empty());
}

// Red and green blurred at their own radii in a log scale (as the glow stages blur light), in
// place; blue and alpha keep what the image held. Against the host form of the curve, the
// correlation and the curve back.
TEST(GaussianBlur, ChannelsInALogScaleInPlace) {
  cv::Mat src = test::random_image(41, 23, 34);
  auto texture = test::upload(src);
  ChannelTransform log_scale;
  log_scale.type = TSRN_log_linear;
  log_scale.slope = math::float4(6.0f, 4.0f, 3.0f, 0.0f);
  log_scale.offset = math::float4(1.0f, 1.0f, 1.0f, 0.0f);
  log_scale.enabled = {1, 1, 0, 0};
  log_scale.direction = TSRN_Forward;
  // The same texture is both source and destination. An accuracy of 1e-8 lengthens the lists, and
  // the reference uses the same value.
  GaussianBlur blur(test::queue(), texture, texture, std::array<float, 4>{3.5f, 1.5f, 0.0f, 0.0f}, log_scale,
                    TSRN_ADDRESS_CLAMP, 1e-8f);
  blur.process();
  cv::Mat got = test::download(texture);

  // The host form of the forward curve is 2^(v · slope − offset), with slope 6 and 4 for red and
  // green and offset 1. After correlation each value is mapped back with (log2 + 1) / slope.
  cv::Mat linear = src.clone();
  linear.forEach<cv::Vec4f>([](cv::Vec4f& p, const int*) {
    p[0] = std::exp2(p[0] * 6.0f - 1.0f);
    p[1] = std::exp2(p[1] * 4.0f - 1.0f);
  });
  std::vector<float> red, green;
  gaussian_blur_weights(3.5f, 1e-8f, red);
  gaussian_blur_weights(1.5f, 1e-8f, green);
  cv::Mat r = correlate(linear, red, red, TSRN_ADDRESS_CLAMP, {true, false, false, false});
  cv::Mat g = correlate(linear, green, green, TSRN_ADDRESS_CLAMP, {false, true, false, false});
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) {
      const cv::Vec4f& p = got.at<cv::Vec4f>(y, x);
      EXPECT_NEAR(p[0], (std::log2(r.at<cv::Vec4f>(y, x)[0]) + 1.0f) / 6.0f, 1e-5) << x << "," << y;
      EXPECT_NEAR(p[1], (std::log2(g.at<cv::Vec4f>(y, x)[1]) + 1.0f) / 4.0f, 1e-5) << x << "," << y;
      // Blue and alpha have the curve off and radius 0, so they must come through bit for bit.
      EXPECT_EQ(p[2], src.at<cv::Vec4f>(y, x)[2]);
      EXPECT_EQ(p[3], src.at<cv::Vec4f>(y, x)[3]);
    }
}

TEST(OpticalResolution, BSplineBlurAndAmountZeroCopies) {
  cv::Mat src = test::random_image(30, 22, 33);
  auto destination = test::make(30, 22);
  OpticalResolution soft(test::queue(), test::upload(src), destination, std::array<float, 4>{1.0f, 2.5f, 0.0f, 0.0f});
  soft.process();
  cv::Mat got = test::download(destination);
  // Blue's amount of 0 gives the list {1}, the same as make_bspline_weights(0.0f), so blue is
  // expected as a copy.
  const std::array<std::vector<float>, 3> lists{make_bspline_weights(1.0f), make_bspline_weights(2.5f), {1.0f}};
  for (int c = 0; c < 3; ++c) {
    std::array<bool, 4> only{c == 0, c == 1, c == 2, false};
    cv::Mat expected = correlate(src, lists[c], lists[c], TSRN_ADDRESS_CLAMP, only);
    double worst = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 30; ++x)
        worst = std::max(worst, static_cast<double>(std::abs(got.at<cv::Vec4f>(y, x)[c] - expected.at<cv::Vec4f>(y, x)[c])));
    EXPECT_LT(worst, 1e-5) << c;
  }
  // Alpha (amount 0) comes through unchanged.
  double alpha = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 30; ++x)
      alpha = std::max(alpha, static_cast<double>(std::abs(got.at<cv::Vec4f>(y, x)[3] - src.at<cv::Vec4f>(y, x)[3])));
  EXPECT_LT(alpha, 1e-7);

  // Without textures nothing runs; set them by process(source, destination).
  OpticalResolution later(test::queue(), std::array<float, 4>{1.0f, 1.0f, 1.0f, 0.0f});
  // With no textures bound, process() does nothing. The two-argument overload binds them and runs.
  later.process();
  auto out = test::make(30, 22);
  later.process(test::upload(src), out);
  // The host side passes mode 0. fold clamps for any mode other than border and wrap.
  EXPECT_LT(test::max_difference(test::download(out), correlate(src, lists[0], lists[0], 0, {true, true, true, false})),
            1e-5);
}

// Channel buffers are device-only: copy one into a readable buffer on the GPU first.
std::vector<float> read_channel(const std::shared_ptr<ChannelsHolder>& holder, int index) {
  const auto w = holder->get_width(index), h = holder->get_height(index);
  // Allocates with no initial data, only a size of w · h floats.
  auto readable = MemoryHolder::Make(test::queue(), nullptr, w * h * sizeof(float));
  Function copy(test::queue(), "swap_channels_kernel", true);
  copy.execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(holder->get_channel(index), 0);
    encoder.bind_memory(readable, 1);
    encoder.bind_value(static_cast<std::int32_t>(w), 2);
    encoder.bind_value(static_cast<std::int32_t>(h), 3);
    return CommandEncoder::Size{w, h, 1};
  });
  std::vector<float> values(w * h);
  // get_contents, like the load calls in these tests, returns a falsy value on success.
  EXPECT_FALSE(readable->get_contents(values.data(), values.size() * sizeof(float)));
  return values;
}

TEST(Channels, SplitAndJoinWithToneCurves) {
  cv::Mat src = test::random_image(24, 16, 34, 0.01f, 1.0f);
  // Pixel 0 is fixed so the curve can be checked exactly: red gives 2^(0 · 12.75 − 1) = 0.5 and
  // green gives 2^(12.75 − 1) = 2^11.75.
  src.at<cv::Vec4f>(0, 0) = cv::Vec4f(0.0f, 1.0f, 0.5f, 1.0f);
  auto source = test::upload(src);
  ChannelTransform log;
  log.type = TSRN_log_linear;
  log.slope = math::float4{12.75f, 12.75f, 2.0f, 0.0f};
  log.offset = math::float4{1.0f, 1.0f, 1.0f, 1.0f};
  log.enabled = {1, 1, 0, 0};
  log.direction = TSRN_Forward;
  // A scale of (1, 1) on all four channels keeps every buffer at the texture's size.
  const std::array<math::float2, 4> full{math::float2(1, 1), math::float2(1, 1), math::float2(1, 1), math::float2(1, 1)};
  ChannelsInput split(test::queue(), source, log, full, {true, true, true, true});
  split.process();
  auto holder = split.get_holder();
  ASSERT_TRUE(holder);
  auto red = read_channel(holder, 0), blue = read_channel(holder, 2);
  EXPECT_FLOAT_EQ(red[0], 0.5f);  // 2^(0 * 12.75 - 1)
  auto green = read_channel(holder, 1);
  EXPECT_NEAR(green[0], std::pow(2.0f, 11.75f), 1e-2);
  EXPECT_FLOAT_EQ(blue[0], 0.5f);  // the curve is off for blue

  // Joining with the inverse curve returns the input.
  auto joined = test::make(24, 16);
  ChannelsOutput(test::queue(), joined, holder, log.reversed()).process();
  cv::Mat back = test::download(joined);
  double worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      for (int c = 0; c < 4; ++c) {
        const double e = src.at<cv::Vec4f>(y, x)[c];
        worst = std::max(worst, std::abs(back.at<cv::Vec4f>(y, x)[c] - e) / std::max(1.0, e));
      }
  EXPECT_LT(worst, 1e-5);

  ChannelTransform power = log;
  power.type = TSRN_pow_linear;
  // The pow curve is enabled on all four channels with exponents 2.2, 0.45, 3 and 1. The reversed
  // curve must undo it within 1e-5.
  power.slope = math::float4{2.2f, 0.45f, 3.0f, 1.0f};
  power.enabled = {1, 1, 1, 1};
  ChannelsInput split_power(test::queue(), source, power, full, {true, true, true, true});
  split_power.process();
  ChannelsOutput(test::queue(), joined, split_power.get_holder(), power.reversed()).process();
  EXPECT_LT(test::max_difference(test::download(joined), src), 1e-5);

  // Without on_split the split copies the channel.
  ChannelTransform off = log;
  // With on_split off, the split writes the raw red value. Only red is requested, so the green
  // buffer is never created.
  off.on_split = false;
  ChannelsInput plain(test::queue(), source, off, full, {true, false, false, false});
  plain.process();
  red = read_channel(plain.get_holder(), 0);
  EXPECT_FLOAT_EQ(red[5], src.at<cv::Vec4f>(0, 5)[0]);
  EXPECT_FALSE(plain.get_holder()->get_channel(1));
}

TEST(Channels, ReducedChannelsAndTheirJoin) {
  ChannelsDesc desc;
  desc.width = 1920;
  desc.height = 1080;
  // Red at half scale is 960 x 540. Its length of 2073600 bytes is 518400 floats of 4 bytes each.
  // Green keeps the full 1920 and blue is not requested.
  desc.scale[0] = math::float2(0.5f, 0.5f);
  auto holder = ChannelsHolder::Make(test::queue(), desc, {true, true, false, true});
  EXPECT_EQ(holder->get_width(0), 960u);
  EXPECT_EQ(holder->get_height(0), 540u);
  EXPECT_EQ(holder->get_channel(0)->get_length(), 2073600u);
  EXPECT_EQ(holder->get_width(1), 1920u);
  EXPECT_FALSE(holder->get_channel(2));

  // A half-size red channel joined into a full-size texture is read bicubically at gid / 2,
  // clamped to the buffer's edges; the other channels keep what the texture held.
  cv::Mat small = test::random_image(10, 8, 35);
  cv::Mat big = test::random_image(20, 16, 36);
  auto source = test::upload(small);
  const std::array<math::float2, 4> same{math::float2(1, 1), math::float2(1, 1), math::float2(1, 1), math::float2(1, 1)};
  // The small image is split at scale 1 into a 10 x 8 buffer. The join writes it into a 20 x 16
  // texture, so the join itself does the enlargement.
  ChannelsInput split(test::queue(), source, {}, same, {true, false, false, false});
  split.process();
  auto destination = test::upload(big);
  ChannelsOutput(test::queue(), destination, split.get_holder(), {}).process();
  cv::Mat got = test::download(destination);
  auto channel = [&](int x, int y) { return small.at<cv::Vec4f>(std::clamp(y, 0, 7), std::clamp(x, 0, 9))[0]; };
  // These are the four uniform cubic B-spline weights at fraction t. For any t they sum to 1.
  auto w = [](double t, int k) {
    const double s = 1 - t;
    return k == 0 ? s * s * s / 6 : k == 1 ? (3 * t * t * t - 6 * t * t + 4) / 6
                                 : k == 2 ? (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6 : t * t * t / 6;
  };
  double worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      // u and v are the floor of the sample position in the small buffer. The taps run from u − 1
      // to u + 2, and channel clamps them to 0..9 and 0..7.
      const double px = x * 10.0 / 20 - 0.1, py = y * 8.0 / 16 - 0.1;
      const int u = static_cast<int>(std::floor(px)), v = static_cast<int>(std::floor(py));
      double e = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) e += w(px - u, i) * w(py - v, j) * channel(u + i - 1, v + j - 1);
      worst = std::max(worst, std::abs(got.at<cv::Vec4f>(y, x)[0] - e));
      // Green, blue and alpha must keep the destination's own values exactly.
      for (int c = 1; c < 4; ++c) EXPECT_EQ(got.at<cv::Vec4f>(y, x)[c], big.at<cv::Vec4f>(y, x)[c]);
    }
  EXPECT_LT(worst, 1e-5);
}

}  // namespace
}  // namespace tessaran

namespace tessaran {
namespace {

TEST(BoxBlur, RunningSumsWithExtendedEnds) {
  const int w = 23, h = 9;
  std::vector<float> data(w * h);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 2.0f);
  for (auto& v : data) v = d(rng);
  auto source = MemoryHolder::Make(test::queue(), data.data(), data.size() * sizeof(float));
  auto target = MemoryHolder::Make(test::queue(), nullptr, data.size() * sizeof(float));
  // r = 0 must copy. r = 30 is wider than both the 23-wide rows and the 9-tall columns, so every
  // window reaches past both ends.
  for (int r : {0, 2, 30}) {
    for (bool horizontal : {true, false}) {
      Function box(test::queue(), horizontal ? "box_blur_horizontal_kernel" : "box_blur_vertical_kernel", true);
      box.execute([&](CommandEncoder& encoder) {
        encoder.bind_memory(source, 0);
        encoder.bind_memory(target, 1);
        encoder.bind_value(static_cast<std::int32_t>(w), 2);
        encoder.bind_value(static_cast<std::int32_t>(h), 3);
        encoder.bind_value(static_cast<std::int32_t>(r), 4);
        // One work item per row for the horizontal pass (h items) and one per column for the
        // vertical pass (w items).
        return CommandEncoder::Size{static_cast<std::uint64_t>(horizontal ? h : w), 1, 1};
      });
      std::vector<float> got(data.size());
      ASSERT_FALSE(target->get_contents(got.data(), got.size() * sizeof(float)));
      double worst = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double sum = 0;
          for (int k = -r; k <= r; ++k) {
            // Edge samples are repeated by clamping, and the mean always divides by the full 2r +
            // 1, counting those repeats.
            const int xx = horizontal ? std::clamp(x + k, 0, w - 1) : x, yy = horizontal ? y : std::clamp(y + k, 0, h - 1);
            sum += data[yy * w + xx];
          }
          worst = std::max(worst, std::abs(got[y * w + x] - sum / (2 * r + 1)));
        }
      EXPECT_LT(worst, 1e-5) << r << " " << horizontal;
    }
  }
}

}  // namespace
}  // namespace tessaran
