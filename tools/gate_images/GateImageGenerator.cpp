// Draws the film-gate and perforation frames of every gate format and writes them, PNG-encoded,
// into one pack that the module embeds (cmake/gates.cmake).
//
//   tessaran_gate_image_generator <pack path>
//
// Gate frames are black, opaque outside the picture window and transparent inside it, with a
// soft edge that wanders a little from frame to frame as a filed gate edge seen through a
// moving film would. Perforation strips are a band of film edge with its holes, dark as on a
// negative or light as on a print. Every picture comes from fixed seeds: two runs give the same
// bytes. Frames that the catalogue says are alike (the same geometry and style, or the same
// perforation strip) are drawn and encoded once and packed under each name.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include <opencv2/core.hpp>

#include "common/EmbeddedPack.h"
#include "framework/gates/GateFormats.h"

namespace {

using tessaran::gates::FormatRow;

std::uint32_t mix32(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

std::uint32_t hash_values(std::initializer_list<std::int64_t> values) {
  std::uint32_t h = 0x9e3779b9u;
  for (std::int64_t v : values) h = mix32(h ^ static_cast<std::uint32_t>(v) ^ mix32(static_cast<std::uint32_t>(v >> 32)));
  return h;
}

// Smooth value noise in [-1, 1] over a lattice of unit cells.
float value_noise(float x, float y, std::uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = x - fx, ty = y - fy;
  const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
  const auto corner = [&](int cx, int cy) {
    const std::uint32_t h = mix32(seed ^ mix32(static_cast<std::uint32_t>(cx) * 0x27d4eb2du ^
                                               static_cast<std::uint32_t>(cy) * 0x165667b1u));
    return static_cast<float>(h) * (2.0f / 4294967295.0f) - 1.0f;
  };
  const float a = corner(ix, iy), b = corner(ix + 1, iy), c = corner(ix, iy + 1), d = corner(ix + 1, iy + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Signed distance to a rectangle with rounded corners (negative inside).
struct RoundedRect {
  float cx, cy, hx, hy, radius;

  float distance(float px, float py) const {
    const float qx = std::fabs(px - cx) - (hx - radius);
    const float qy = std::fabs(py - cy) - (hy - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  }
};

float smoothstep01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// How one gate style looks: corner radius from the catalogue, edge softness and how far the
// filed edge wanders (a slow swing shared by all frames plus a finer one of each frame).
struct GateStyle {
  float radius;
  float softness;   // half width of the alpha ramp, pixels
  float swing;      // slow wander of the edge, pixels
  float ripple;     // fine wander, pixels
  bool hard = false;
};

GateStyle gate_style(const FormatRow& format, int style) {
  const float radius = format.parameters[static_cast<std::size_t>(style)];
  switch (style) {
    case tessaran::gates::kNeatNormal: return {radius, 2.5f, 3.0f, 0.8f};
    case tessaran::gates::kNeatSharp: return {radius, 1.0f, 1.5f, 0.5f};
    case tessaran::gates::kNeatRounded: return {radius, 4.0f, 3.5f, 1.0f};
    default: return {0.0f, 0.0f, 0.0f, 0.0f, true};
  }
}

// One gate frame: RGB black everywhere, alpha 255 outside the window and 0 inside. Only pixels
// near the window edge are worked out; the rest are filled row by row.
cv::Mat draw_gate(const FormatRow& format, int style_index, int frame, std::uint32_t seed) {
  const GateStyle style = gate_style(format, style_index);
  cv::Mat image(format.height, format.width, CV_8UC4);
  // Opaque black (0, 0, 0, 255) as one 32-bit pattern: far quicker than a Scalar fill.
  std::fill_n(reinterpret_cast<std::uint32_t*>(image.data), image.total(), 0xff000000u);
  std::mt19937 random(hash_values({seed, frame}));
  std::uniform_real_distribution<float> jitter(-0.8f, 0.8f);
  // The film moves a little in the gate between frames: the whole window shifts by a fraction
  // of a pixel, and the fine wander of the edge is drawn anew.
  const float shift_x = style.hard ? 0.0f : jitter(random);
  const float shift_y = style.hard ? 0.0f : jitter(random);
  const std::uint32_t slow_seed = hash_values({seed, 1});
  const std::uint32_t fine_seed = hash_values({seed, 2, frame});
  const RoundedRect window{0.5f * (format.x0 + format.x1) + shift_x, 0.5f * (format.y0 + format.y1) + shift_y,
                           0.5f * (format.x1 - format.x0), 0.5f * (format.y1 - format.y0), style.radius};
  const float band = 2.0f * style.softness + style.swing + style.ripple + 3.0f;

  const auto alpha_at = [&](int x, int y) -> std::uint8_t {
    const float px = x + 0.5f, py = y + 0.5f;
    const float d = window.distance(px, py);
    if (style.hard) return d > 0.0f ? 255 : 0;
    if (d > band) return 255;
    if (d < -band) return 0;
    const float wander = style.swing * value_noise(px / 180.0f, py / 180.0f, slow_seed) +
                         style.ripple * value_noise(px / 14.0f, py / 14.0f, fine_seed);
    const float t = smoothstep01((d - wander) / (2.0f * style.softness) + 0.5f);
    return static_cast<std::uint8_t>(std::lround(255.0f * t));
  };

  const int left_end = std::max(0, static_cast<int>(std::floor(window.cx - window.hx - band)));
  const int left_stop = static_cast<int>(std::ceil(window.cx - window.hx + band));
  const int right_start = static_cast<int>(std::floor(window.cx + window.hx - band));
  const int right_end = std::min(format.width, static_cast<int>(std::ceil(window.cx + window.hx + band)));
  const float top = window.cy - window.hy, bottom = window.cy + window.hy;
  for (int y = 0; y < format.height; ++y) {
    auto* row = image.ptr<cv::Vec4b>(y);
    const float py = y + 0.5f;
    if (py < top - band || py > bottom + band) continue;  // above or below the window: opaque
    if (py > top + band + style.radius && py < bottom - band - style.radius) {
      // Straight sides only: opaque, the left edge, transparent, the right edge, opaque.
      for (int x = left_end; x < left_stop; ++x) row[x][3] = alpha_at(x, y);
      for (int x = left_stop; x < right_start; ++x) row[x][3] = 0;
      for (int x = right_start; x < right_end; ++x) row[x][3] = alpha_at(x, y);
    } else {
      for (int x = 0; x < format.width; ++x) row[x][3] = alpha_at(x, y);
    }
  }
  return image;
}

// Where the film edge and its holes sit in a perforation strip (strip pixels; column 0 is the
// outer edge of the film).
struct StripLayout {
  float band_left, band_right;  // columns of the film edge
  int holes;
  float hole_width, hole_height;  // hole_height as a fraction of the strip height
  float hole_centre;              // column of the hole centres
  float radius;
  bool at_frame_lines;  // holes centred on the top and bottom edges (16mm)
};

StripLayout strip_layout(const FormatRow& format) {
  if (format.strip_width == 1077) return {140, 700, 1, 330, 470.0f / 2254.0f, 420, 45, false};  // Super 8
  if (format.strip_width == 663) return {40, 320, 2, 180, 250.0f / 2254.0f, 180, 30, true};     // 16mm
  if (format.strip_height == 2808) return {70, 540, 5, 220, 0.095f, 300, 30, false};            // 65mm
  return {70, 540, 4, 230, 0.125f, 300, 32, false};                                             // 35mm
}

struct StripColours {
  cv::Vec3f base, hole, rim;
  float rim_width;
};

// Colours in RGB, 0..255: the negative edge is dark with bright holes, the print edge light
// with bright holes inside a dark cut rim. Some formats show their strip brighter than drawn
// (their perforation exposure, in stops); the print's base and rim are drawn that much darker,
// so that once lifted the base reads as the light, faintly warm base of a print, still below
// white, and the holes, white whatever the lift, stand out from it.
StripColours strip_colours(bool negative, float exposure) {
  if (negative) return {{34, 22, 16}, {232, 228, 220}, {34, 22, 16}, 0.0f};
  const float lift = std::exp2(std::max(0.0f, exposure));
  return {cv::Vec3f(200, 192, 176) / lift, {250, 250, 248}, cv::Vec3f(76, 68, 60) / lift, 5.0f};
}

cv::Mat draw_strip(const FormatRow& format, bool negative, int frame, std::uint32_t seed) {
  const StripLayout layout = strip_layout(format);
  const StripColours colours = strip_colours(negative, format.perforation_exposure);
  const int width = format.strip_width, height = format.strip_height;
  cv::Mat image(height, width, CV_8UC4);
  std::fill_n(reinterpret_cast<std::uint32_t*>(image.data), image.total(), 0u);
  std::mt19937 random(hash_values({seed, frame}));
  std::uniform_real_distribution<float> wobble(-1.0f, 1.0f);
  // The strip runs a few pixels up or down and sideways from frame to frame.
  const float dy = 8.0f * wobble(random), dx = 1.5f * wobble(random);
  const float phase = 3.14159f * wobble(random);
  const std::uint32_t edge_seed = hash_values({seed, 3, frame});

  std::vector<RoundedRect> holes;
  const float hole_h = layout.hole_height * height;
  for (int i = 0; i < layout.holes; ++i) {
    const float cy = layout.at_frame_lines ? (i == 0 ? 0.0f : static_cast<float>(height))
                                           : (i + 0.5f) * height / layout.holes;
    holes.push_back({layout.hole_centre + dx, cy + dy, 0.5f * layout.hole_width, 0.5f * hole_h, layout.radius});
  }
  const float softness = 1.2f;
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<cv::Vec4b>(y);
    const float py = y + 0.5f;
    const float shade = 1.0f + 0.04f * std::sin(6.28318f * py / height + phase);
    for (int x = static_cast<int>(layout.band_left) - 6; x < static_cast<int>(layout.band_right) + 6; ++x) {
      if (x < 0 || x >= width) continue;
      const float px = x + 0.5f;
      // The film edge: a soft, slightly ragged border on both sides of the band.
      const float ragged = 0.8f * value_noise(px / 9.0f, py / 9.0f, edge_seed);
      const float inside_band = std::min(px - dx - layout.band_left, layout.band_right - px + dx) + ragged;
      const float film = smoothstep01(inside_band / (2.0f * softness) + 0.5f);
      if (film <= 0.0f) continue;
      float d = 1e9f;
      for (const auto& hole : holes) d = std::min(d, hole.distance(px, py));
      const float in_hole = smoothstep01(-d / (2.0f * softness) + 0.5f);
      cv::Vec3f colour = colours.base * shade;
      if (colours.rim_width > 0.0f) {
        const float rim = smoothstep01((colours.rim_width - std::fabs(d)) / (2.0f * softness) + 0.5f);
        colour = colour * (1.0f - rim) + colours.rim * rim;
      }
      colour = colour * (1.0f - in_hole) + colours.hole * in_hole;
      const auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
      // BGRA for OpenCV.
      row[x] = cv::Vec4b(channel(colour[2]), channel(colour[1]), channel(colour[0]), channel(255.0f * film));
    }
  }
  return image;
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// An 8-bit RGBA PNG (colour type 6) of a BGRA picture. Every row is stored with the "up" filter
// and packed by zlib's run-length strategy: the frames repeat row after row, so most filtered
// rows are runs of zeros, which this packs about as tightly as zlib's slowest level, many times
// faster. (A general encoder tries every filter on every row, which cost most of the time.)
// BGRA to RGBA in a little-endian word: swap the first and third bytes.
std::uint32_t to_rgba(std::uint32_t p) { return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16); }

bool encode_png(const cv::Mat& bgra, std::vector<unsigned char>& out) {
  const int width = bgra.cols, height = bgra.rows;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) return false;
  std::vector<unsigned char> idat;
  std::vector<unsigned char> chunk(1 << 20);
  std::vector<unsigned char> filtered(stride + 1);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const auto* row = bgra.ptr<unsigned char>(y);
    const auto* above = y > 0 ? bgra.ptr<unsigned char>(y - 1) : nullptr;
    filtered[0] = 2;  // up
    if (above && std::memcmp(row, above, stride) == 0) {
      std::memset(filtered.data() + 1, 0, stride);
    } else {
      const auto* now = reinterpret_cast<const std::uint32_t*>(row);
      const auto* before = reinterpret_cast<const std::uint32_t*>(above);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t a = to_rgba(now[x]), b = above ? to_rgba(before[x]) : 0u;
        // Byte-wise a - b (mod 256) in one word.
        const std::uint32_t d = ((a | 0x80808080u) - (b & 0x7f7f7f7fu)) ^ ((a ^ ~b) & 0x80808080u);
        std::memcpy(filtered.data() + 1 + 4 * static_cast<std::size_t>(x), &d, 4);
      }
    }
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) ok = false;
      idat.insert(idat.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (ok && (z.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
  }
  deflateEnd(&z);
  if (!ok) return false;

  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.assign(kSignature, kSignature + 8);
  std::vector<unsigned char> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(out, "IHDR", header.data(), header.size());
  put_chunk(out, "IDAT", idat.data(), idat.size());
  put_chunk(out, "IEND", nullptr, 0);
  return true;
}

struct Job {
  std::uint32_t seed;  // of the set; equal seeds and frames give equal pictures
  const FormatRow* format;
  int set;
  int frame;
  std::vector<unsigned char> png;
};

// What the pictures of a set are made from, frame apart: the geometry and style of a gate set,
// the strip size and kind of a perforation set.
std::uint32_t set_seed(const FormatRow& f, int set) {
  using namespace tessaran::gates;
  if (set < kStyleCount) {
    const GateStyle s = gate_style(f, set);
    return hash_values({1, f.width, f.height, f.x0, f.x1, f.y0, f.y1, set, static_cast<std::int64_t>(s.radius)});
  }
  // A print's strip is drawn for its format's perforation exposure.
  if (set == kPositivePerforation)
    return hash_values({2, f.strip_width, f.strip_height, set, std::lround(1000.0f * f.perforation_exposure)});
  return hash_values({2, f.strip_width, f.strip_height, set});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaran::gates;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <pack path>\n", argv[0]);
    return 2;
  }
  // One job per distinct picture, in pack order; names that share a picture point at its job.
  std::vector<Job> jobs;
  std::map<std::pair<std::uint32_t, int>, std::size_t> job_of_key;
  std::vector<std::pair<std::string, std::size_t>> entries;
  for (const FormatRow& format : kFormats) {
    for (int set = 0; set < kImageSetCount; ++set) {
      for (int frame = 0; frame < frame_count(set); ++frame) {
        const std::uint32_t seed = set_seed(format, set);
        auto [it, added] = job_of_key.emplace(std::make_pair(seed, frame), jobs.size());
        if (added) jobs.push_back({seed, &format, set, frame, {}});
        entries.emplace_back(image_name(format, set, frame), it->second);
      }
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      Job& job = jobs[i];
      const cv::Mat picture = job.set < kStyleCount
                                  ? draw_gate(*job.format, job.set, job.frame, job.seed)
                                  : draw_strip(*job.format, job.set == kNegativePerforation, job.frame, job.seed);
      if (!encode_png(picture, job.png)) failed = true;
    }
  };
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  if (failed) {
    std::fprintf(stderr, "gate images: a frame could not be encoded\n");
    return 1;
  }

  std::vector<tessaran::PackFile> files;
  files.reserve(entries.size());
  for (const auto& [name, job] : entries) files.push_back({name, jobs[job].png});
  std::string error;
  if (!tessaran::write_pack(argv[1], files, &error)) {
    std::fprintf(stderr, "gate images: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
