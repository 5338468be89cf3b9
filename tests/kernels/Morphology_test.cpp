// Dilate and erode against ImageMagick's Rectangle morphology, the edge detector on flat and
// stepped images, and the chroma average on greys and against a host form of its two passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "gpu/FastBlur.h"
#include "gpu/Morphology.h"
#include "kernels/support/Gpu.h"

namespace tessaran {
namespace {

cv::Mat bgr8_to_rgba(const cv::Mat& bgr) {
  cv::Mat f, rgba;
  bgr.convertTo(f, CV_32FC3, 1.0 / 255.0);
  cv::cvtColor(f, rgba, cv::COLOR_BGR2RGBA);
  return rgba;
}

TEST(Morphology, DilateAndErodeMatchImageMagickRectangles) {
  cv::Mat image(27, 35, CV_8UC3);
  cv::randu(image, 0, 256);
  const std::string in = test::temp_path("morph_in.png");
  ASSERT_TRUE(cv::imwrite(in, image));
  cv::Mat src = bgr8_to_rgba(image);
  struct Case {
    const char* op;
    int size, iterations;
  };
  // Sizes up to 24 run in strips, larger ones texel by texel.
  for (const Case& c : {Case{"Dilate", 1, 1}, Case{"Erode", 1, 1}, Case{"Dilate", 2, 1}, Case{"Erode", 1, 2},
                        Case{"Dilate", 7, 1}, Case{"Erode", 24, 1}, Case{"Dilate", 30, 1}}) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.size << " x" << c.iterations);
    const std::string out = test::temp_path(std::string("morph_") + c.op + ".png");
    const int side = 2 * c.size + 1;
    ASSERT_TRUE(test::run_convert("'" + in + "' -virtual-pixel edge -morphology " + c.op + ":" +
                                  std::to_string(c.iterations) + " Rectangle:" + std::to_string(side) + "x" +
                                  std::to_string(side) + " '" + out + "'"));
    cv::Mat expected = bgr8_to_rgba(cv::imread(out, cv::IMREAD_UNCHANGED));
    auto destination = test::make(35, 27);
    auto source = test::upload(src);
    if (std::string(c.op) == "Dilate") DilateKernel(test::queue(), source, destination, c.size, c.iterations).process();
    else ErodeKernel(test::queue(), source, destination, c.size, c.iterations).process();
    cv::Mat got = test::download(destination);
    // The passes meet in a half-float texture; 8-bit levels survive it exactly.
    cv::Mat levels;
    got.convertTo(levels, CV_32FC4, 255.0);
    levels.forEach<cv::Vec4f>([](cv::Vec4f& p, const int*) {
      for (int k = 0; k < 4; ++k) p[k] = std::round(p[k]) / 255.0f;
    });
    EXPECT_LT(test::max_difference(levels, expected, {}, 3), 1e-6);
  }
}

TEST(Morphology, SingleTexelInPlaceAndOutsideTheUnitRange) {
  cv::Mat dot(9, 9, CV_32FC4, cv::Vec4f(0, 0, 0, 1));
  dot.at<cv::Vec4f>(4, 4) = cv::Vec4f(1, 1, 1, 1);
  auto texture = test::upload(dot);
  DilateKernel(test::queue(), texture, texture, 1, 1).process();  // in place
  cv::Mat grown = test::download(texture);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(grown.at<cv::Vec4f>(y, x)[0], (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) ? 1.0f : 0.0f);
  auto gone = test::make(9, 9);
  ErodeKernel(test::queue(), test::upload(dot), gone, 1, 1).process();
  EXPECT_EQ(test::max_difference(test::download(gone), cv::Mat(9, 9, CV_32FC4, cv::Vec4f(0, 0, 0, 1))), 0.0);

  // Negative and HDR values are kept: the window starts from its own centre.
  cv::Mat hdr(6, 6, CV_32FC4, cv::Vec4f(-0.5f, 3.0f, 1.5f, 1.0f));
  for (bool dilate : {true, false}) {
    auto out = test::make(6, 6);
    if (dilate) DilateKernel(test::queue(), test::upload(hdr), out, 2, 1).process();
    else ErodeKernel(test::queue(), test::upload(hdr), out, 2, 1).process();
    EXPECT_EQ(test::max_difference(test::download(out), hdr), 0.0) << dilate;
  }

  // No iterations write nothing.
  auto untouched = test::upload(cv::Mat(4, 4, CV_32FC4, cv::Vec4f(7, 7, 7, 7)));
  DilateKernel(test::queue(), texture, untouched, 1, 0).process();
  EXPECT_EQ(test::download(untouched).at<cv::Vec4f>(0, 0), cv::Vec4f(7, 7, 7, 7));
}

TEST(EdgesDetector, FlatImagesHaveNoEdgesAndStepsHaveThem) {
  const EdgesDetector::Options options{1.0f, 2.0f, 3.0f, 4.0f};
  cv::Mat flat(30, 40, CV_32FC4, cv::Vec4f(0.4f, 0.5f, 0.6f, 1.0f));
  auto map = test::make(40, 30);
  EdgesDetector(test::queue(), options, test::upload(flat), map).process();
  EXPECT_LT(test::max_difference(test::download(map), cv::Mat(30, 40, CV_32FC4, cv::Vec4f(0, 0, 0, 0))), 1e-6);

  // A vertical black-to-white step: horizontal derivative (red) along it, none vertical.
  cv::Mat step(30, 40, CV_32FC4, cv::Vec4f(0, 0, 0, 1));
  step(cv::Rect(20, 0, 20, 30)).setTo(cv::Vec4f(1, 1, 1, 1));
  EdgesDetector detector(test::queue(), {1.0f, 0.0f, 3.0f, 4.0f}, test::upload(step), map);
  detector.process();
  cv::Mat edges = test::download(map);
  EXPECT_GT(edges.at<cv::Vec4f>(15, 20)[0], 0.5f);
  EXPECT_LT(edges.at<cv::Vec4f>(15, 5)[0], 1e-3f);
  double green = 0, blue = 0;
  for (int y = 5; y < 25; ++y)
    for (int x = 0; x < 40; ++x) {
      green = std::max(green, static_cast<double>(edges.at<cv::Vec4f>(y, x)[1]));
      blue = std::max(blue, static_cast<double>(edges.at<cv::Vec4f>(y, x)[2]));
    }
  EXPECT_LT(green, 1e-3);
  EXPECT_LT(blue, 1e-3);
  EXPECT_EQ(detector.get_source() != nullptr, true);

  // Options that are not finite are taken as 0: a flat map, no undefined reads.
  EdgesDetector broken(test::queue(), {NAN, 0.0f, INFINITY, NAN}, test::upload(step), map);
  broken.process();
  cv::Mat none = test::download(map);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(none.at<cv::Vec4f>(15, 20)[c]));
}

// The derivative pass alone against its formula with the sampler's reads written out: linear
// filtering at normalised coordinates, mirrored repeat. Frames wider than a strip, strips away
// from and at the borders, integer and fractional radii, and a destination of another size.
float host_lum_at(const cv::Mat& img, float s, float t) {
  const auto mirror = [](float c) { return std::fabs(c - 2.0f * std::nearbyint(0.5f * c)); };
  const float u = mirror(s) * img.cols - 0.5f, v = mirror(t) * img.rows - 0.5f;
  const int i0 = static_cast<int>(std::floor(u)), j0 = static_cast<int>(std::floor(v));
  const float a = u - std::floor(u), b = v - std::floor(v);
  const auto texel = [&](int i, int j) {
    const cv::Vec4f& p = img.at<cv::Vec4f>(std::clamp(j, 0, img.rows - 1), std::clamp(i, 0, img.cols - 1));
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  };
  return (1 - a) * (1 - b) * texel(i0, j0) + a * (1 - b) * texel(i0 + 1, j0) + (1 - a) * b * texel(i0, j0 + 1) +
         a * b * texel(i0 + 1, j0 + 1);
}

TEST(EdgesDetector, DerivativePassMatchesTheSamplerFormula) {
  cv::Mat src(37, 53, CV_32FC4);
  cv::randu(src, cv::Scalar::all(0.0), cv::Scalar::all(1.3));
  struct Case {
    int w, h;
    float radius, strength;
  } cases[] = {{53, 37, 4.0f, 2.0f}, {53, 37, 2.5f, 1.0f}, {40, 30, 3.0f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
    auto map = test::make(c.w, c.h);
    auto source = test::upload(src);
    // Each work item computes a strip of 16 texels of a row.
    Function(test::queue(), "kernel_derivative_edges").execute([&](CommandEncoder& e) {
      e.bind_texture(source, 0);
      e.bind_texture(map, 1);
      e.bind_value(c.radius, 2);
      e.bind_value(c.strength, 3);
      return CommandEncoder::Size{static_cast<std::uint64_t>(c.w + 15) / 16, static_cast<std::uint64_t>(c.h), 1};
    });
    cv::Mat got = test::download(map);
    const float dx = c.radius / src.cols, dy = c.radius / src.rows;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const float u = static_cast<float>(x) / std::max(c.w - 1, 1), v = static_cast<float>(y) / std::max(c.h - 1, 1);
        const auto l = [&](float ox, float oy) { return host_lum_at(src, u + ox, v + oy); };
        // The centre colour: an exact read at equal sizes, bilinear otherwise.
        float centre;
        if (c.w == src.cols && c.h == src.rows) {
          const cv::Vec4f& p = src.at<cv::Vec4f>(y, x);
          centre = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
        } else {
          const float px = static_cast<float>(x) / (c.w - 1) * (src.cols - 1) - 0.1f + 0.5f;
          const float py = static_cast<float>(y) / (c.h - 1) * (src.rows - 1) - 0.1f + 0.5f;
          centre = host_lum_at(src, px / src.cols, py / src.rows);
        }
        const float mask = std::clamp(std::exp(1.0f - centre * centre), 0.0f, 1.0f);
        const float vd = l(-dx, dy) + l(0, dy) + l(dx, dy) - l(-dx, -dy) - l(0, -dy) - l(dx, -dy);
        const float hd = l(dx, 0) + l(dx, -dy) + l(dx, dy) - l(-dx, 0) - l(-dx, -dy) - l(-dx, dy);
        const float ex = hd * hd * c.strength * mask, ey = vd * vd * c.strength * mask;
        const float z = ex * ey;
        const float want[4] = {ex, ey, z > 0.02f ? 1.0f : z, z};
        for (int k = 0; k < 4; ++k)
          ASSERT_NEAR(got.at<cv::Vec4f>(y, x)[k], std::clamp(std::clamp(want[k], 0.0f, 1.0f) * 3.0f, 0.0f, 1.0f), 2e-4f)
              << x << "," << y << " " << k;
      }
  }
}

// The detector blurs and differentiates the luminance as a plane of floats; the image passes it
// replaces (blur of every channel, derivative through the sampler, smoothing) are each checked
// against their formulas above and in FastBlur_test, so they serve as the reference here. The
// two differ by the half-float rows of the image blur, amplified by the squared derivative.
TEST(EdgesDetector, PlaneFormMatchesTheImagePasses) {
  struct Case {
    int w, h;
    EdgesDetector::Options options;
  } cases[] = {{53, 37, {0.5f, 5.0f, 4.0f, 2.0f}},  // the bloom's defaults
               {64, 48, {1.0f, 2.0f, 3.0f, 4.0f}},  // the chroma reduction's
               {40, 30, {0.0f, 0.0f, 2.5f, 1.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " detail " << c.options.detail);
    // Gentle noise on a ramp with a bright block: edges of every strength, few clamped.
    cv::Mat src = test::random_image(c.w, c.h, 31, 0.0f, 0.15f);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) src.at<cv::Vec4f>(y, x) += cv::Vec4f(0.01f * x, 0.005f * y, 0.2f, 0.0f);
    src(cv::Rect(c.w / 3, c.h / 3, c.w / 4, c.h / 4)) += cv::Scalar(0.5, 0.4, 0.3, 0.0);
    auto source = test::upload(src);

    auto got = test::make(c.w, c.h);
    EdgesDetector(test::queue(), c.options, source, got).process();

    auto blurred = test::make(c.w, c.h);
    FastBlur(test::queue(), source, blurred, (1.0f - c.options.detail) * 15.0f + 1.0f).process();
    auto edges = test::make(c.w, c.h, TextureDesc::rgba16float);
    Function(test::queue(), "kernel_derivative_edges").execute([&](CommandEncoder& e) {
      e.bind_texture(blurred, 0);
      e.bind_texture(edges, 1);
      e.bind_value(c.options.radius, 2);
      e.bind_value(c.options.edge_strength, 3);
      return CommandEncoder::Size{static_cast<std::uint64_t>(c.w + 15) / 16, static_cast<std::uint64_t>(c.h), 1};
    });
    auto want = test::make(c.w, c.h);
    FastBlur(test::queue(), edges, want, c.options.smoothing).process();
    cv::Mat difference = cv::abs(test::download(got) - test::download(want));
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    // The hard corner flag (blue) jumps from 0.02 to 1 at its threshold, so a texel near it may
    // flip: held to a small mean instead of a maximum.
    for (int k : {0, 1, 3}) {
      double most = 0.0;
      cv::minMaxLoc(channels[k], nullptr, &most);
      EXPECT_LT(most, 2e-3) << "channel " << k;
    }
    EXPECT_LT(cv::mean(channels[2])[0], 1e-3);
  }
}

// Host form of the chroma average: sRGB to CIE L*a*b* (white 95.047, 100, 108.883) and back,
// in double precision.
cv::Vec3d host_rgb2lab(const cv::Vec4f& c) {
  auto decode = [](double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; };
  const double r = decode(c[0]), g = decode(c[1]), b = decode(c[2]);
  const double x = 41.24 * r + 35.76 * g + 18.05 * b;
  const double y = 21.26 * r + 71.52 * g + 7.22 * b;
  const double z = 1.93 * r + 11.92 * g + 95.05 * b;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double fx = f(x / 95.047), fy = f(y / 100.0), fz = f(z / 108.883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

cv::Vec3d host_lab2rgb(const cv::Vec3d& lab) {
  auto f_inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116.0) / 7.787; };
  const double fy = (lab[0] + 16.0) / 116.0, fx = lab[1] / 500.0 + fy, fz = fy - lab[2] / 200.0;
  const double x = f_inv(fx) * 0.95047, y = f_inv(fy), z = f_inv(fz) * 1.08883;
  auto encode = [](double v) {
    return std::clamp(v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v, 0.0, 1.0);
  };
  return {encode(3.2406 * x - 1.5372 * y - 0.4986 * z), encode(-0.9689 * x + 1.8758 * y + 0.0415 * z),
          encode(0.0557 * x - 0.2040 * y + 1.0570 * z)};
}

// One pass into a destination of the given size: texel gid reads its window around
// int(gid / (D - 1) * S) along the axis, clamped to the source's edges.
cv::Mat host_saturation_pass(const cv::Mat& source, cv::Size size, int window, bool horizontal) {
  cv::Mat out(size, CV_32FC4);
  auto map = [](int gid, int d, int s) {
    if (d == s) return gid;
    return static_cast<int>(static_cast<float>(gid) / static_cast<float>(std::max(d - 1, 1)) * static_cast<float>(s));
  };
  const bool same = size == source.size();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const int gx = same ? x : map(x, size.width, source.cols);
      const int gy = same ? y : map(y, size.height, source.rows);
      auto at = [&](int px, int py) {
        return source.at<cv::Vec4f>(std::clamp(py, 0, source.rows - 1), std::clamp(px, 0, source.cols - 1));
      };
      double a = 0, b = 0;
      for (int j = -window; j <= window; ++j) {
        const cv::Vec3d lab = host_rgb2lab(horizontal ? at(gx + j, gy) : at(gx, gy + j));
        a += lab[1];
        b += lab[2];
      }
      const cv::Vec4f c = at(gx, gy);
      const double n = 2.0 * window + 1.0;
      const cv::Vec3d rgb = host_lab2rgb({host_rgb2lab(c)[0], a / n, b / n});
      out.at<cv::Vec4f>(y, x) = cv::Vec4f(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                          static_cast<float>(rgb[2]), c[3]);
    }
  return out;
}

// Both passes, iterations times; the intermediate is half-float like the kernel's.
cv::Mat host_saturation_average(cv::Mat source, cv::Size size, int window, int iterations) {
  for (int i = 0; i < iterations; ++i) {
    cv::Mat line = host_saturation_pass(source, size, window, true), half;
    line.convertTo(half, CV_16FC4);
    half.convertTo(line, CV_32FC4);
    source = host_saturation_pass(line, size, window, false);
  }
  return source;
}

// Windows at and beyond the image edges, sizes that are no multiple of the kernel's tiles, the
// largest tiled window and one past it, in place and repeated, and a source of another size.
TEST(SaturationAverage, MatchesTheHostFormAtEdgesAndOddSizes) {
  struct Case {
    int width, height, size, iterations;
    bool in_place;
    int source_width = 0, source_height = 0;
  };
  const Case cases[] = {
      {37, 23, 3, 1, false},          // partial tiles on both axes
      {5, 40, 4, 2, true},            // window wider than the image, repeated in place
      {50, 3, 15, 1, false},          // the largest tiled window, taller than the image
      {20, 9, 17, 1, false},          // texel by texel
      {37, 23, 2, 1, false, 24, 16},  // a smaller source
      {33, 17, 0, 1, true},           // a window of one texel converts there and back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " size " << c.size << " x" << c.iterations);
    const int sw = c.source_width ? c.source_width : c.width;
    const int sh = c.source_height ? c.source_height : c.height;
    cv::Mat image = test::random_image(sw, sh, 17 + c.size);
    auto source = test::upload(image);
    auto destination = c.in_place ? source : test::make(c.width, c.height);
    SaturationAverage(test::queue(), source, destination, c.size, c.iterations, true).process();
    const cv::Mat expected = host_saturation_average(image, cv::Size(c.width, c.height), c.size, c.iterations);
    EXPECT_LT(test::max_difference(test::download(destination), expected), 2e-3);
  }
}

TEST(SaturationAverage, GreysAndFlatColoursStay) {
  cv::Mat grey(12, 16, CV_32FC4);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const float g = 0.05f + 0.9f * ((x * 7 + y * 3) % 16) / 15.0f;
      grey.at<cv::Vec4f>(y, x) = cv::Vec4f(g, g, g, 0.5f);
    }
  auto out = test::make(16, 12);
  SaturationAverage(test::queue(), test::upload(grey), out, 3, 1).process();
  EXPECT_LT(test::max_difference(test::download(out), grey), 2e-3);

  cv::Mat flat(12, 16, CV_32FC4, cv::Vec4f(0.8f, 0.3f, 0.2f, 1.0f));
  auto texture = test::upload(flat);
  SaturationAverage(test::queue(), texture, texture, 2, 2).process();
  EXPECT_LT(test::max_difference(test::download(texture), flat), 2e-3);
}

}  // namespace
}  // namespace tessaran
