/*
 * Builds a made-up gate format. Each frame is drawn with OpenCV, PNG-encoded into storage and
 * referenced from one of six sets: 0 to 2 are the drawn styles, 3 is the single OFF frame, and 4
 * and 5 are the negative and positive perforation strips. The bundle's styles and strips then
 * point at those sets, so the returned object must outlive every use of the bundle.
 */
#include "gates/support/Synthetic.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace gates_test {

namespace {

std::vector<std::uint8_t> encode(const cv::Mat& bgra) {
  std::vector<std::uint8_t> png;
  cv::imencode(".png", bgra, png);
  return png;
}

}  // namespace

std::shared_ptr<SyntheticFormat> synthetic_format(const SyntheticLayout& layout, const std::string& id) {
  auto format = std::make_shared<SyntheticFormat>();
  // Reserved up front: the sets point into the storage.
  format->storage.reserve(static_cast<std::size_t>(3 * layout.frames + 1 + 2 * layout.frames));
  const auto add = [&](int set, const cv::Mat& picture) {
    format->storage.push_back(encode(picture));
    format->sets[static_cast<std::size_t>(set)].push_back(format->storage.back());
  };
  for (int set = 0; set < 4; ++set) {
    for (int n = 0; n < (set == 3 ? 1 : layout.frames); ++n) {
      // Scalar is in BGRA order, so n lands in red. The window rectangle is then cleared to fully
      // transparent.
      cv::Mat gate(layout.height, layout.width, CV_8UC4, cv::Scalar(0, 0, n, 255));
      gate(cv::Rect(layout.x0, layout.y0, layout.x1 - layout.x0, layout.y1 - layout.y0)).setTo(cv::Scalar(0, 0, 0, 0));
      add(set, gate);
    }
  }
  for (int set = 4; set < 6; ++set) {
    // The grey is scaled to 8 bits: the default negative 0.25 gives 63.75, which the 8-bit strip
    // stores rounded.
    const double grey = 255.0 * (set == 4 ? layout.negative_grey : layout.positive_grey);
    for (int n = 0; n < layout.frames; ++n) {
      cv::Mat strip(layout.height, layout.strip_width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
      strip.colRange(layout.band_left, layout.band_right).setTo(cv::Scalar(grey, grey, grey, 255));
      add(set, strip);
    }
  }

  auto& bundle = *(format->bundle = std::make_shared<tessaran::OverscanBundleDefinition>());
  bundle.id = id;
  bundle.name = id;
  bundle.availability = {0, 1};
  bundle.geometry.frame_size = {float(layout.width), float(layout.height)};
  // The window's corners give the geometry; with the default layout they are (16,9), (16,27),
  // (48,27) and (48,9).
  bundle.geometry.top_left = {float(layout.x0), float(layout.y0)};
  bundle.geometry.bottom_left = {float(layout.x0), float(layout.y1)};
  bundle.geometry.bottom_right = {float(layout.x1), float(layout.y1)};
  bundle.geometry.top_right = {float(layout.x1), float(layout.y0)};
  const char* ids[] = {"film_gate_neat_normal", "film_gate_neat_sharp", "film_gate_neat_rounded", "film_gate_empty"};
  for (int s = 0; s < 4; ++s) {
    tessaran::OverscanPatchDefinition style;
    style.state.id = ids[s];
    style.frames = &format->sets[static_cast<std::size_t>(s)];
    style.left = style.right = true;
    bundle.gates.push_back(style);
  }
  bundle.negative_perforation.frames = &format->sets[4];
  bundle.positive_perforation.frames = &format->sets[5];
  for (auto* strip : {&bundle.negative_perforation, &bundle.positive_perforation}) {
    strip->state.id = "synthetic_perforation";
    strip->left = layout.left;
    strip->right = layout.right;
  }
  bundle.perforation_exposure = layout.perforation_exposure;
  return format;
}

void spoil(SyntheticFormat& format, int set) {
  auto& frames = format.sets[static_cast<std::size_t>(set)];
  // Each frame of the set is pointed at a fresh copy of non-PNG bytes kept in storage.
  for (auto& frame : frames) {
    format.storage.push_back({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    frame = format.storage.back();
  }
}

}  // namespace gates_test
