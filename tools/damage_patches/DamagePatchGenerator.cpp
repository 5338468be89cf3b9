// Build-time generator of the film-damage patch images: 800 dust specks, 600 hairs and 200
// scratches, light marks on black, each an 8-bit RGB PNG with equal channels, in the counts,
// sizes and order of framework/assets/DamagePatchLayout.h. Writes them into one pack that the
// core library embeds.
//
// Every image is drawn from its own fixed seed (kind and number), so the output is the same
// on every build. Marks are drawn at twice the size and reduced with area averaging, which
// gives the soft, sub-pixel edges of dirt seen through a projection lens.
//
// Usage: DamagePatchGenerator <output pack>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/EmbeddedPack.h"
#include "framework/assets/DamagePatchLayout.h"

namespace {

namespace layout = tessaran::damage_layout;

constexpr int kOversample = 2;
constexpr double kPi = 3.14159265358979323846;

// Fixed-point coordinates for OpenCV's anti-aliased drawing (quarter-pixel precision).
constexpr int kShift = 2;
cv::Point fixed(double x, double y) {
  return {static_cast<int>(std::lround(x * (1 << kShift))), static_cast<int>(std::lround(y * (1 << kShift)))};
}

// A dust speck: a round or ragged blot, sometimes with a few crumbs beside it, a little
// uneven inside.
void draw_dust(cv::Mat& canvas, cv::RNG& rng) {
  const double size = canvas.cols;
  const double cx = size * rng.uniform(0.42, 0.58), cy = size * rng.uniform(0.42, 0.58);
  const double radius = size * rng.uniform(0.06, 0.24);
  const double level = rng.uniform(0.65, 1.0);
  if (rng.uniform(0.0, 1.0) < 0.4) {
    cv::ellipse(canvas, fixed(cx, cy), cv::Size(static_cast<int>(radius * (1 << kShift)),
                                                static_cast<int>(radius * rng.uniform(0.7, 1.0) * (1 << kShift))),
                rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(level), cv::FILLED, cv::LINE_AA, kShift);
  } else {
    const int corners = rng.uniform(6, 15);
    std::vector<cv::Point> outline;
    for (int i = 0; i < corners; ++i) {
      const double a = 2 * kPi * (i + rng.uniform(-0.3, 0.3)) / corners;
      const double r = radius * rng.uniform(0.45, 1.15);
      outline.push_back(fixed(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(level), cv::LINE_AA, kShift);
  }
  const int crumbs = rng.uniform(0, 4);
  for (int i = 0; i < crumbs; ++i) {
    const double a = rng.uniform(0.0, 2 * kPi), d = radius * rng.uniform(1.2, 2.2);
    const double r = std::max(1.0, radius * rng.uniform(0.08, 0.3));
    const double x = cx + d * std::cos(a), y = cy + d * std::sin(a);
    const double shade = level * rng.uniform(0.5, 1.0);
    // A crumb cut by the patch's edge would show as a straight line on the frame.
    if (std::min({x, y, size - x, size - y}) < r + 0.06 * size) continue;
    cv::circle(canvas, fixed(x, y), static_cast<int>(r * (1 << kShift)), cv::Scalar(shade), cv::FILLED, cv::LINE_AA,
               kShift);
  }
  // Uneven density: a coarse random field, smoothed, scales the blot between 75 % and 100 %.
  cv::Mat field(4, 4, CV_32F);
  rng.fill(field, cv::RNG::UNIFORM, 0.75, 1.0);
  cv::resize(field, field, canvas.size(), 0, 0, cv::INTER_CUBIC);
  canvas = canvas.mul(field);
}

// A hair: a thin strand that bends smoothly, centred in its square.
void draw_hair(cv::Mat& canvas, cv::RNG& rng) {
  const double size = canvas.cols;
  const double length = size * rng.uniform(0.55, 0.95);
  const int steps = 96;
  const double step = length / steps;
  double angle = rng.uniform(0.0, 2 * kPi), turn = rng.uniform(-0.06, 0.06);
  std::vector<cv::Point2d> path{{0.0, 0.0}};
  for (int i = 0; i < steps; ++i) {
    turn = 0.9 * turn + rng.gaussian(0.025);
    angle += turn;
    path.push_back(path.back() + cv::Point2d(step * std::cos(angle), step * std::sin(angle)));
  }
  double x0 = path[0].x, x1 = x0, y0 = path[0].y, y1 = y0;
  for (const auto& p : path) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // Fit into the square (a margin of 6 %) around its centre.
  const double fit = std::min(1.0, 0.88 * size / std::max({x1 - x0, y1 - y0, 1.0}));
  const cv::Point2d shift(0.5 * size - fit * 0.5 * (x0 + x1), 0.5 * size - fit * 0.5 * (y0 + y1));
  const double level = rng.uniform(0.7, 1.0);
  // At least one texel of the final image wide, or a small hair fades to grey.
  const int thickness = std::max(kOversample, static_cast<int>(std::lround(size / 128.0 * rng.uniform(1.0, 2.0))));
  for (std::size_t i = 1; i < path.size(); ++i) {
    // Fainter towards the ends, where a hair thins out.
    const double t = static_cast<double>(i) / static_cast<double>(path.size());
    const double fade = std::min(1.0, 6.0 * std::min(t, 1.0 - t) + 0.3);
    const cv::Point2d a = path[i - 1] * fit + shift, b = path[i] * fit + shift;
    cv::line(canvas, fixed(a.x, a.y), fixed(b.x, b.y), cv::Scalar(level * fade), thickness, cv::LINE_AA, kShift);
  }
}

// A scratch: a tall, thin line near the middle that wanders a little sideways and breaks off
// here and there, its strength changing from piece to piece.
void draw_scratch(cv::Mat& canvas, cv::RNG& rng) {
  const double width = canvas.cols, height = canvas.rows;
  const double x0 = width * (0.5 + rng.uniform(-0.08, 0.08));
  const double sway = width * rng.uniform(0.0, 0.04), waves = rng.uniform(0.3, 1.5), phase = rng.uniform(0.0, 2 * kPi);
  const int thickness = std::max(1, static_cast<int>(std::lround(width / 64.0 * rng.uniform(1.0, 2.5))));
  const auto x_at = [&](double t) { return x0 + sway * std::sin(2 * kPi * waves * t / height + phase); };
  // Pieces down the image with gaps between them; the first and the last piece are always
  // drawn, so the scratch runs from near the top to near the bottom.
  std::vector<std::pair<double, double>> pieces;
  double y = rng.uniform(0.0, 0.06) * height;
  const double end = height * (1.0 - rng.uniform(0.0, 0.06));
  while (y < end) {
    const double stop = std::min(end, y + height * rng.uniform(0.03, 0.3));
    pieces.emplace_back(y, stop);
    y = stop + height * rng.uniform(0.005, 0.05);  // the break
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool drawn = i == 0 || i + 1 == pieces.size() || rng.uniform(0.0, 1.0) < 0.75;
    const double level = rng.uniform(0.5, 1.0);
    if (!drawn) continue;
    for (double v = pieces[i].first; v < pieces[i].second; v += 4.0) {
      const double w = std::min(pieces[i].second, v + 4.0);
      cv::line(canvas, fixed(x_at(v), v), fixed(x_at(w), w), cv::Scalar(level), thickness, cv::LINE_AA, kShift);
    }
  }
}

using Draw = void (*)(cv::Mat&, cv::RNG&);

std::vector<unsigned char> make_image(Draw draw, std::uint64_t seed, int width, int height) {
  cv::RNG rng(seed);
  cv::Mat canvas(height * kOversample, width * kOversample, CV_32F, cv::Scalar(0));
  draw(canvas, rng);
  cv::Mat reduced;
  cv::resize(canvas, reduced, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  cv::Mat grey;
  reduced.convertTo(grey, CV_8U, 255.0);
  cv::Mat rgb;
  cv::merge(std::vector<cv::Mat>{grey, grey, grey}, rgb);  // three equal channels: PNG colour type 2
  std::vector<unsigned char> png;
  if (!cv::imencode(".png", rgb, png, {cv::IMWRITE_PNG_COMPRESSION, 9})) throw std::runtime_error("PNG encoding failed");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_PACK\n", argv[0]);
    return 2;
  }
  try {
    const Draw draws[] = {draw_dust, draw_hair, draw_scratch};
    struct Job {
      std::string name;
      Draw draw;
      std::uint64_t seed;
      int width, height;
    };
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < layout::kKinds.size(); ++k) {
      const auto& kind = layout::kKinds[k];
      std::uint32_t number = 0;
      for (const auto& group : kind.groups) {
        for (std::uint32_t i = 0; i < group.count; ++i, ++number) {
          char name[64];
          std::snprintf(name, sizeof name, "%.*s%04u_%ux%u.png", static_cast<int>(kind.prefix.size()),
                        kind.prefix.data(), number, group.width, group.height);
          jobs.push_back({name, draws[k], 0x5eed0000ull + (k << 16) + number, static_cast<int>(group.width),
                          static_cast<int>(group.height)});
        }
      }
    }
    // Images are independent; a few threads keep the build step short on small machines.
    std::vector<tessaran::PackFile> files(jobs.size());
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    cv::setNumThreads(0);
    std::vector<std::thread> threads;
    std::vector<std::string> failures(workers);
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        try {
          for (std::size_t i = w; i < jobs.size(); i += workers) {
            files[i] = {jobs[i].name, make_image(jobs[i].draw, jobs[i].seed, jobs[i].width, jobs[i].height)};
          }
        } catch (const std::exception& e) {
          failures[w] = e.what();
        }
      });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) {
      if (!f.empty()) throw std::runtime_error(f);
    }
    std::string error;
    if (!tessaran::write_pack(argv[1], files, &error)) throw std::runtime_error(error);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "damage patches: %s\n", e.what());
    return 1;
  }
}
