// Draws the sample frame that the install script renders through the installed bundle:
// grey and colour ramps, grey and colour patches, and a small scene with fine detail, so
// grain can be judged in shadows, mid-tones, highlights, saturated colours and texture.
//
//   tessaran_sample_frame OUT.{png,tif,exr} [WIDTH HEIGHT]
//
// Values are display-referred (Rec.709 gamma) in 0..1. PNG is written with 16 bits per
// channel, TIFF and EXR as 32-bit float.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using Rgb = cv::Vec3f;

Rgb hsv_to_rgb(float h, float s, float v) {
  cv::Mat3f px(1, 1, cv::Vec3f(h * 360.0f, s, v));
  cv::Mat3f out;
  cv::cvtColor(px, out, cv::COLOR_HSV2RGB);
  return out(0, 0);
}

void fill(cv::Mat3f& img, const cv::Rect& r, Rgb c) { img(r & cv::Rect(0, 0, img.cols, img.rows)).setTo(c); }

// Top band: a grey ramp and red, green and blue ramps from black to full.
void draw_ramps(cv::Mat3f& img, cv::Rect band) {
  const int rows = 4;
  const int h = band.height / rows;
  const Rgb tints[rows] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int r = 0; r < rows; ++r) {
    for (int y = band.y + r * h; y < band.y + (r + 1) * h; ++y) {
      for (int x = band.x; x < band.x + band.width; ++x) {
        const float t = float(x - band.x) / float(std::max(1, band.width - 1));
        img(y, x) = tints[r] * t;
      }
    }
  }
}

// Second band: eleven grey steps and two rows of hues at two saturations.
void draw_patches(cv::Mat3f& img, cv::Rect band) {
  const int steps = 11;
  const int greyh = band.height / 3;
  for (int i = 0; i < steps; ++i) {
    const int x0 = band.x + i * band.width / steps;
    const int x1 = band.x + (i + 1) * band.width / steps;
    const float v = float(i) / float(steps - 1);
    fill(img, cv::Rect(x0, band.y, x1 - x0, greyh), Rgb(v, v, v));
  }
  const int hues = 12;
  for (int row = 0; row < 2; ++row) {
    const float sat = row == 0 ? 0.85f : 0.4f;
    const float val = row == 0 ? 0.8f : 0.65f;
    const int y0 = band.y + greyh + row * greyh;
    for (int i = 0; i < hues; ++i) {
      const int x0 = band.x + i * band.width / hues;
      const int x1 = band.x + (i + 1) * band.width / hues;
      fill(img, cv::Rect(x0, y0, x1 - x0, greyh), hsv_to_rgb(float(i) / hues, sat, val));
    }
  }
}

// Bottom band: a sky gradient with a sun, hills, a zone plate and a striped, lettered sign.
void draw_scene(cv::Mat3f& img, cv::Rect band) {
  for (int y = band.y; y < band.y + band.height; ++y) {
    const float t = float(y - band.y) / float(std::max(1, band.height - 1));
    const Rgb sky = Rgb(0.25f, 0.45f, 0.85f) * (1.0f - t) + Rgb(0.95f, 0.75f, 0.55f) * t;
    for (int x = band.x; x < band.x + band.width; ++x) img(y, x) = sky;
  }
  cv::Mat3f roi = img(band);
  const float s = float(band.height) / 400.0f;
  cv::circle(roi, cv::Point(int(band.width * 0.8), int(band.height * 0.25)), int(40 * s),
             cv::Scalar(1.0, 0.97, 0.9), cv::FILLED, cv::LINE_AA);
  // Hills: a dark silhouette along a sum of sines, with a lighter band above for mid-tones.
  for (int x = 0; x < band.width; ++x) {
    const float fx = float(x) / band.width;
    const int ridge = int(band.height * (0.62f + 0.08f * std::sin(fx * 9.0f) + 0.04f * std::sin(fx * 23.0f)));
    for (int y = std::max(0, ridge); y < band.height; ++y) {
      const float d = float(y - ridge) / float(band.height);
      roi(y, x) = Rgb(0.10f, 0.16f, 0.07f) * (1.0f - d) + Rgb(0.02f, 0.03f, 0.02f) * d;
    }
  }
  // Zone plate: fine detail whose frequency rises towards the rim.
  const int r = int(std::min(band.height, band.width) * 0.3);
  const cv::Point c(int(band.width * 0.25), int(band.height * 0.45));
  for (int y = -r; y <= r; ++y) {
    for (int x = -r; x <= r; ++x) {
      const float rr = float(x * x + y * y);
      if (rr > float(r * r)) continue;
      const int px = c.x + x, py = c.y + y;
      if (px < 0 || py < 0 || px >= band.width || py >= band.height) continue;
      const float v = 0.5f + 0.45f * std::cos(rr * 3.14159f / (2.2f * r));
      roi(py, px) = Rgb(v, v, v);
    }
  }
  // Sign: stripes of falling width and a line of text.
  const cv::Rect sign(int(band.width * 0.5), int(band.height * 0.55), int(band.width * 0.22),
                      int(band.height * 0.3));
  fill(roi, sign, Rgb(0.9f, 0.88f, 0.82f));
  for (int i = 0, x = sign.x + 4; x < sign.x + sign.width - 4; ++i) {
    const int w = std::max(1, 8 - i / 2);
    fill(roi, cv::Rect(x, sign.y + sign.height / 2, w, sign.height / 2 - 4), Rgb(0.05f, 0.05f, 0.05f));
    x += 2 * w;
  }
  cv::putText(roi, "TESSARAN", cv::Point(sign.x + 6, sign.y + int(sign.height * 0.38)),
              cv::FONT_HERSHEY_SIMPLEX, 0.9 * s, cv::Scalar(0.6, 0.1, 0.1), std::max(1, int(2 * s)),
              cv::LINE_AA);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.{png,tif,exr} [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const int width = argc == 4 ? std::atoi(argv[2]) : 1920;
  const int height = argc == 4 ? std::atoi(argv[3]) : 1080;
  if (width < 64 || height < 64 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "size %dx%d out of range (64..16384)\n", width, height);
    return 2;
  }
  cv::Mat3f img(height, width, Rgb(0, 0, 0));
  const int ramps = height / 6;
  const int patches = height / 4;
  draw_ramps(img, cv::Rect(0, 0, width, ramps));
  draw_patches(img, cv::Rect(0, ramps, width, patches));
  draw_scene(img, cv::Rect(0, ramps + patches, width, height - ramps - patches));

  cv::Mat bgr;
  cv::cvtColor(img, bgr, cv::COLOR_RGB2BGR);
  const std::string ext = out.size() > 4 ? out.substr(out.size() - 4) : "";
  bool ok = false;
  if (ext == ".png") {
    cv::Mat u16;
    bgr.convertTo(u16, CV_16UC3, 65535.0);
    ok = cv::imwrite(out, u16);
  } else {
    ok = cv::imwrite(out, bgr);
  }
  if (!ok) {
    std::fprintf(stderr, "could not write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
