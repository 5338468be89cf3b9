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

// How the stage shows a patch: shrunk to 0.2 .. 0.5 of its size on a 1920-wide frame (scratches,
// whose default scale is a fifth of the others', to 0.04 .. 0.1), each frame texel reading the
// one patch texel under its centre. A mark survives that only when every part of it is wider
// than the distance between the texels read: narrower strokes come out as dotted fragments
// and small specks vanish between the reads. The widths below are in texels of the final
// image, whatever its size, because the shrink does not depend on the image's size.
constexpr double kHairWidth = 7.0;       // 0.2 reads every 5th texel, a warp stretches that to 7
constexpr double kScratchWidth = 27.0;   // 0.04 reads every 25th
constexpr double kSpeckDiameter = 6.5;   // the smallest dust speck

// A dust speck: a round or ragged blot of one of many sizes (from a speck a few frame pixels
// across to a clump), sometimes with a few crumbs beside it, a little uneven inside.
void draw_dust(cv::Mat& canvas, cv::RNG& rng) {
  const double size = canvas.cols;  // oversampled
  const double texel = kOversample;
  // Radii spread evenly on a log scale: many small specks, fewer large clumps.
  const double smallest = 0.5 * kSpeckDiameter * texel, largest = std::max(smallest, size * 0.34);
  const double radius = smallest * std::pow(largest / smallest, rng.uniform(0.0, 1.0));
  const double margin = radius * 1.2 + texel;
  const double cx = rng.uniform(std::min(margin, 0.5 * size), std::max(size - margin, 0.5 * size));
  const double cy = rng.uniform(std::min(margin, 0.5 * size), std::max(size - margin, 0.5 * size));
  const double level = rng.uniform(0.75, 1.0);
  if (rng.uniform(0.0, 1.0) < 0.4) {
    cv::ellipse(canvas, fixed(cx, cy), cv::Size(static_cast<int>(radius * (1 << kShift)),
                                                static_cast<int>(std::max(smallest, radius * rng.uniform(0.7, 1.0)) *
                                                                 (1 << kShift))),
                rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(level), cv::FILLED, cv::LINE_AA, kShift);
  } else {
    // A ragged outline round a solid core as wide as the smallest speck: the outline's edges
    // may cut in between its corners, the core keeps the speck from thinning below it.
    cv::circle(canvas, fixed(cx, cy), static_cast<int>(smallest * (1 << kShift)), cv::Scalar(level), cv::FILLED,
               cv::LINE_AA, kShift);
    const int corners = rng.uniform(6, 15);
    std::vector<cv::Point> outline;
    for (int i = 0; i < corners; ++i) {
      const double a = 2 * kPi * (i + rng.uniform(-0.3, 0.3)) / corners;
      const double r = std::max(smallest, radius * rng.uniform(0.6, 1.1));
      outline.push_back(fixed(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(level), cv::LINE_AA, kShift);
  }
  // Crumbs: only beside the larger specks, where there is room; the smallest of them may drop
  // out on a small frame, as fine dirt does.
  const int crumbs = radius > 3 * smallest ? rng.uniform(0, 4) : 0;
  for (int i = 0; i < crumbs; ++i) {
    const double a = rng.uniform(0.0, 2 * kPi), d = radius * rng.uniform(1.2, 1.8);
    const double r = std::max(1.5 * texel, radius * rng.uniform(0.12, 0.3));
    const double x = cx + d * std::cos(a), y = cy + d * std::sin(a);
    const double shade = level * rng.uniform(0.7, 1.0);
    // A crumb cut by the patch's edge would show as a straight line on the frame.
    if (std::min({x, y, size - x, size - y}) < r + 2 * texel) continue;
    cv::circle(canvas, fixed(x, y), static_cast<int>(r * (1 << kShift)), cv::Scalar(shade), cv::FILLED, cv::LINE_AA,
               kShift);
  }
  // Uneven density: a coarse random field, smoothed, scales the blot between 80 % and 100 %.
  cv::Mat field(4, 4, CV_32F);
  rng.fill(field, cv::RNG::UNIFORM, 0.8, 1.0);
  cv::resize(field, field, canvas.size(), 0, 0, cv::INTER_CUBIC);
  canvas = canvas.mul(field);
}

// A stroke of constant width along a path, round at its ends and where it bends, its
// brightness `level` at each point of the path. The outline is drawn once at full strength and
// the brightness laid over it separately: drawn piece by piece, the soft edges of the pieces
// would overlap unevenly and leave beads along the line. `softness` blurs the outline (texels
// of the oversampled canvas).
void draw_stroke(cv::Mat& canvas, const std::vector<cv::Point2d>& path, const std::vector<double>& level,
                 double width, double softness) {
  const int thickness = std::max(1, static_cast<int>(std::lround(width)));
  cv::Mat outline(canvas.size(), CV_32F, cv::Scalar(0)), brightness(canvas.size(), CV_32F, cv::Scalar(0));
  for (std::size_t i = 1; i < path.size(); ++i) {
    const cv::Point a = fixed(path[i - 1].x, path[i - 1].y), b = fixed(path[i].x, path[i].y);
    cv::line(outline, a, b, cv::Scalar(1.0), thickness, cv::LINE_AA, kShift);
    // Wider than the outline, so that its soft edge takes the brightness of the nearest piece.
    cv::line(brightness, a, b, cv::Scalar(0.5 * (level[i - 1] + level[i])), thickness + 4 * kOversample, cv::LINE_8,
             kShift);
  }
  cv::min(outline, 1.0, outline);
  if (softness > 0) cv::GaussianBlur(outline, outline, cv::Size(), softness);
  cv::max(canvas, outline.mul(brightness), canvas);
}

// A hair: a strand that bends smoothly, centred in its square. Its width is the same in every
// image size (see kHairWidth); it fades towards its ends rather than thinning, since a thinner
// end would fall apart on a small frame.
void draw_hair(cv::Mat& canvas, cv::RNG& rng) {
  const double size = canvas.cols;
  const double width = kHairWidth * kOversample * rng.uniform(1.0, 1.15);
  const double length = size * rng.uniform(0.6, 0.95);
  const int steps = 96;
  const double step = length / steps;
  // Bends no sharper than a few widths, so the strand stays one smooth line when shrunk.
  double angle = rng.uniform(0.0, 2 * kPi), turn = rng.uniform(-0.04, 0.04);
  std::vector<cv::Point2d> path{{0.0, 0.0}};
  for (int i = 0; i < steps; ++i) {
    turn = std::clamp(0.9 * turn + rng.gaussian(0.015), -0.08, 0.08);
    angle += turn;
    path.push_back(path.back() + cv::Point2d(step * std::cos(angle), step * std::sin(angle)));
  }
  double x0 = path[0].x, x1 = x0, y0 = path[0].y, y1 = y0;
  for (const auto& p : path) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // Fit into the square, the stroke's width and a texel clear of the edges, around its centre.
  const double room = size - width - 2 * kOversample;
  const double fit = std::min(1.0, room / std::max({x1 - x0, y1 - y0, 1.0}));
  const cv::Point2d shift(0.5 * size - fit * 0.5 * (x0 + x1), 0.5 * size - fit * 0.5 * (y0 + y1));
  const double strength = rng.uniform(0.75, 1.0);
  std::vector<double> level;
  for (auto& p : path) {
    const double t = static_cast<double>(&p - path.data()) / static_cast<double>(path.size() - 1);
    // Fainter towards the ends, where a hair thins out.
    level.push_back(strength * std::min(1.0, 5.0 * std::min(t, 1.0 - t) + 0.5));
    p = p * fit + shift;
  }
  draw_stroke(canvas, path, level, width, 0.6 * kOversample);
}

// A scratch: a tall line near the middle that wanders a little sideways and runs from near the
// top to near the bottom without a break, its strength changing slowly along its length.
void draw_scratch(cv::Mat& canvas, cv::RNG& rng) {
  const double width = canvas.cols, height = canvas.rows;
  const double stroke = std::min(kScratchWidth * kOversample * rng.uniform(1.0, 1.1), 0.5 * width);
  const double sway = std::min(width * rng.uniform(0.0, 0.04), 0.5 * (width - stroke) - 2 * kOversample);
  const double reach = 0.5 * width - 0.5 * stroke - sway - 2 * kOversample;
  const double x0 = 0.5 * width + std::max(0.0, reach) * rng.uniform(-0.3, 0.3);
  const double waves = rng.uniform(0.3, 1.5), phase = rng.uniform(0.0, 2 * kPi);
  const double top = 0.5 * stroke + height * rng.uniform(0.0, 0.04);
  const double bottom = height - 0.5 * stroke - height * rng.uniform(0.0, 0.04);
  // Strength: a slow random swing between about half and full along the line.
  const double base = rng.uniform(0.7, 1.0);
  const double swing_phase = rng.uniform(0.0, 2 * kPi), swing_waves = rng.uniform(0.3, 1.2);
  std::vector<cv::Point2d> path;
  std::vector<double> level;
  for (double y = top; y < bottom + 4.0; y += 4.0) {
    const double v = std::min(y, bottom);
    const double t = (v - top) / std::max(1.0, bottom - top);
    path.emplace_back(x0 + sway * std::sin(2 * kPi * waves * t + phase), v);
    level.push_back(base * (0.85 + 0.15 * std::sin(2 * kPi * swing_waves * t + swing_phase)));
    if (v >= bottom) break;
  }
  draw_stroke(canvas, path, level, stroke, 1.5 * kOversample);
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
