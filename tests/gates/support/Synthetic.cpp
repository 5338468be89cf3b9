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

std::shared_ptr<SyntheticFormat> synthetic_format(const SyntheticSpec& spec, const std::string& id) {
  auto format = std::make_shared<SyntheticFormat>();
  // Reserved up front: the sets point into the storage.
  format->storage.reserve(static_cast<std::size_t>(3 * spec.frames + 1 + 2 * spec.frames));
  const auto add = [&](int set, const cv::Mat& picture) {
    format->storage.push_back(encode(picture));
    format->sets[static_cast<std::size_t>(set)].push_back(format->storage.back());
  };
  for (int set = 0; set < 4; ++set) {
    for (int n = 0; n < (set == 3 ? 1 : spec.frames); ++n) {
      cv::Mat gate(spec.height, spec.width, CV_8UC4, cv::Scalar(0, 0, n, 255));
      gate(cv::Rect(spec.x0, spec.y0, spec.x1 - spec.x0, spec.y1 - spec.y0)).setTo(cv::Scalar(0, 0, 0, 0));
      add(set, gate);
    }
  }
  for (int set = 4; set < 6; ++set) {
    const double grey = 255.0 * (set == 4 ? spec.negative_grey : spec.positive_grey);
    for (int n = 0; n < spec.frames; ++n) {
      cv::Mat strip(spec.height, spec.strip_width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
      strip.colRange(spec.band_left, spec.band_right).setTo(cv::Scalar(grey, grey, grey, 255));
      add(set, strip);
    }
  }

  auto& bundle = *(format->bundle = std::make_shared<tessaran::OverscanBundleDefinition>());
  bundle.id = id;
  bundle.name = id;
  bundle.availability = {0, 1};
  bundle.geometry.frame_size = {float(spec.width), float(spec.height)};
  bundle.geometry.top_left = {float(spec.x0), float(spec.y0)};
  bundle.geometry.bottom_left = {float(spec.x0), float(spec.y1)};
  bundle.geometry.bottom_right = {float(spec.x1), float(spec.y1)};
  bundle.geometry.top_right = {float(spec.x1), float(spec.y0)};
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
    strip->left = spec.left;
    strip->right = spec.right;
  }
  bundle.perforation_exposure = spec.perforation_exposure;
  return format;
}

void spoil(SyntheticFormat& format, int set) {
  auto& frames = format.sets[static_cast<std::size_t>(set)];
  for (auto& frame : frames) {
    format.storage.push_back({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    frame = format.storage.back();
  }
}

}  // namespace gates_test
