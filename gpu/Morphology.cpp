#include "gpu/Morphology.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gpu/FastBlur.h"
#include "gpu/MemoryHolder.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

EdgesDetector::EdgesDetector(void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                             std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, "kernel_derivative_edges", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      options_(options) {}

EdgesDetector::~EdgesDetector() = default;

namespace {
// A value that is not finite would reach the sampler as a coordinate: taken as 0 instead.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The plane passes of the detector: strips of a row per work item, narrow groups.
using EdgeStrips = StripFunction;
}  // namespace

// Narrow groups: each work item already covers a strip and keeps its rows' luminances.
ComputeSize EdgesDetector::plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return plan_strips(width, height, depth);
}

void EdgesDetector::bind_arguments(CommandEncoder& encoder) {
  encoder.bind_value(finite_or_zero(options_.radius), 2);
  encoder.bind_value(finite_or_zero(options_.edge_strength), 3);
}

void EdgesDetector::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();

  TextureDesc desc = source->get_desc();
  desc.pixel_format = TextureDesc::rgba16float;
  auto edges = TextureHolder::Make(queue, desc, nullptr);
  FastBlur blur(queue, source, nullptr, (1.0f - finite_or_zero(options_.detail)) * 15.0f + 1.0f, 0, wait, library);
  // Each work item of the derivative computes a strip of 16 texels of a row (EDGES_STRIP of
  // EdgesDetector.cl).
  constexpr std::uint64_t kStrip = 16;
  const std::uint64_t w = edges->get_width(), h = edges->get_height(), strips = (w + kStrip - 1) / kStrip;
  if (blur.plane_ready()) {
    // The derivative reads only the luminance of the blurred frame: the frame's luminance is
    // blurred as one plane of floats, and nothing between the first read and the last write
    // goes through the image functions.
    const int stride = static_cast<int>(strips * kStrip);
    const std::size_t bytes = static_cast<std::size_t>(stride) * h * sizeof(float);
    auto luma = MemoryHolder::Make(queue, nullptr, bytes, 8);
    auto blurred = MemoryHolder::Make(queue, nullptr, bytes, 8);
    auto strip_pass = [&](const char* name, const Function::EncoderBlock& bind) {
      EdgeStrips(queue, name, wait, library).execute(bind);
    };
    strip_pass("kernel_edges_luma", [&](CommandEncoder& encoder) {
      encoder.bind_texture(source, 0);
      encoder.bind_memory(luma, 1);
      encoder.bind_value(static_cast<std::int32_t>(stride), 2);
      return CommandEncoder::Size{strips, h, 1};
    });
    blur.process_plane(luma, blurred, stride, static_cast<int>(w), static_cast<int>(h));
    strip_pass("kernel_derivative_edges_plane", [&](CommandEncoder& encoder) {
      encoder.bind_memory(blurred, 0);
      encoder.bind_value(static_cast<std::int32_t>(stride), 1);
      encoder.bind_texture(edges, 2);
      encoder.bind_value(finite_or_zero(options_.radius), 3);
      encoder.bind_value(finite_or_zero(options_.edge_strength), 4);
      return CommandEncoder::Size{strips, h, 1};
    });
  } else {
    auto blurred = make_texture(source->get_width(), source->get_height());
    blur.process(source, blurred);
    // The derivative pass itself, from the blurred copy into T.
    Kernel::set_source(blurred);
    Kernel::set_destination(edges);
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(blurred, 0);
      encoder.bind_texture(edges, 1);
      bind_arguments(encoder);
      return CommandEncoder::Size{strips, h, 1};
    });
  }
  blur.set_radius(options_.smoothing);
  if (destination->get_width() == edges->get_width() && destination->get_height() == edges->get_height()) {
    // The resample of equal sizes reads each texel: the smoothing writes the destination itself.
    blur.process(edges, destination);
  } else {
    blur.process(edges, edges);
    ResampleKernel(queue, edges, destination, TSRN_Bilinear, wait, library).process();
  }
  Kernel::set_source(source);
  Kernel::set_destination(destination);
}

bool EdgesDetector::strength_planes(StrengthPlanes& planes, const std::shared_ptr<MemoryHolder>& luma) {
  auto source = get_source();
  if (!source) return false;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  FastBlur detail(queue, nullptr, nullptr, (1.0f - finite_or_zero(options_.detail)) * 15.0f + 1.0f, 0, wait,
                  library);
  FastBlur smoothing(queue, nullptr, nullptr, options_.smoothing, 0, wait, library);
  // A radius that is not positive leaves the strengths as they are, as the image blur copies.
  const bool smooths = options_.smoothing > 0.0f;
  if (!detail.plane_ready() || (smooths && !smoothing.plane_ready())) return false;

  constexpr std::uint64_t kStrip = 16;
  const std::uint64_t w = source->get_width(), h = source->get_height(), strips = (w + kStrip - 1) / kStrip;
  const int stride = plane_stride(w);
  const std::size_t bytes = static_cast<std::size_t>(stride) * h * sizeof(float);
  // Fresh planes, not the working pool's: kept idle there, the detector's full-size planes would
  // raise the frame's peak memory by more than their page faults cost.
  auto plane = [&] { return MemoryHolder::Make(queue, nullptr, bytes, 8); };
  auto strip_pass = [&](const char* name, const Function::EncoderBlock& bind) {
    EdgeStrips(queue, name, wait, library).execute(bind);
  };
  auto lum = luma;
  if (!lum) {
    lum = plane();
    strip_pass("kernel_edges_luma", [&](CommandEncoder& encoder) {
      encoder.bind_texture(source, 0);
      encoder.bind_memory(lum, 1);
      encoder.bind_value(static_cast<std::int32_t>(stride), 2);
      return CommandEncoder::Size{strips, h, 1};
    });
  }
  // Each blur's columns pass writes over its own input, which its rows pass has read by then:
  // the luminance takes its blur, each strength its smoothing, so the detector holds four
  // planes (the luminance, the two strengths and the blurs' rows) instead of six.
  detail.process_plane(lum, lum, stride, static_cast<int>(w), static_cast<int>(h));
  auto horizontal = plane(), vertical = plane();
  strip_pass("kernel_derivative_edges_strength", [&](CommandEncoder& encoder) {
    encoder.bind_memory(lum, 0);
    encoder.bind_value(static_cast<std::int32_t>(stride), 1);
    encoder.bind_value(static_cast<std::int32_t>(w), 2);
    encoder.bind_value(static_cast<std::int32_t>(h), 3);
    encoder.bind_memory(horizontal, 4);
    encoder.bind_memory(vertical, 5);
    encoder.bind_value(finite_or_zero(options_.radius), 6);
    encoder.bind_value(finite_or_zero(options_.edge_strength), 7);
    return CommandEncoder::Size{strips, h, 1};
  });
  // The blurred luminance is spent: released before the smoothing's rows are made.
  lum.reset();
  if (smooths) {
    smoothing.process_plane(horizontal, horizontal, stride, static_cast<int>(w), static_cast<int>(h));
    smoothing.process_plane(vertical, vertical, stride, static_cast<int>(w), static_cast<int>(h));
  }
  planes = {horizontal, vertical, stride};
  return true;
}

namespace {

// Strip forms of the window filters (MORPH_STRIP and MORPH_MAX_SIZE of morph_kernels.cl). Each
// work item already covers a strip, so the groups are narrow: the default plan's wide groups
// would keep a private line of every work item of a group alive and leave cores idle.
constexpr std::uint64_t kMorphStrip = 16;
constexpr int kMorphMaxStripSize = 24;

using MorphStrips = StripFunction;

// "kernel_dilate" -> "kernel_dilate_strips"; empty for window kernels without a strip form.
std::string strip_kernel_name(const std::string& name) {
  return name == "kernel_dilate" || name == "kernel_erode" ? name + "_strips" : std::string();
}

}  // namespace

MorphKernel::MorphKernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, int size, int iterations,
                         bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, kernel_name, std::move(source), std::move(destination), wait_until_completed,
             library_path),
      size_(size),
      iterations_(iterations) {
  const std::string strips = strip_kernel_name(kernel_name);
  if (!strips.empty()) strips_ = std::make_shared<MorphStrips>(command_queue, strips, wait_until_completed, library_path);
}

MorphKernel::~MorphKernel() = default;

void MorphKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!source || !destination || iterations_ <= 0) return;
  const int size = std::max(size_, 0);
  TextureDesc desc = destination->get_desc();
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto line = TextureHolder::Make(get_command_queue(), desc, nullptr);
  auto pass = [&](const std::shared_ptr<TextureHolder>& in, const std::shared_ptr<TextureHolder>& out, int dx,
                  int dy) {
    const bool same = in->get_width() == out->get_width() && in->get_height() == out->get_height();
    auto bind = [&](CommandEncoder& encoder) {
      encoder.bind_texture(in, 0);
      encoder.bind_texture(out, 1);
      encoder.bind_value(static_cast<std::int32_t>(size), 2);
      encoder.bind_value(int2{dx, dy}, 3);
    };
    if (strips_ && same && size <= kMorphMaxStripSize) {
      strips_->set_wait_completed(is_wait_completed());
      strips_->execute([&](CommandEncoder& encoder) {
        bind(encoder);
        const std::uint64_t w = out->get_width(), h = out->get_height();
        return dx != 0 ? CommandEncoder::Size{(w + kMorphStrip - 1) / kMorphStrip, h, 1}
                       : CommandEncoder::Size{w, (h + kMorphStrip - 1) / kMorphStrip, 1};
      });
      return;
    }
    execute([&](CommandEncoder& encoder) {
      bind(encoder);
      return CommandEncoder::Size{out->get_width(), out->get_height(), 1};
    });
  };
  auto from = source;
  for (int i = 0; i < iterations_; ++i) {
    pass(from, line, 1, 0);
    pass(line, destination, 0, 1);
    from = destination;
  }
}

DilateKernel::DilateKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, int size, int iterations,
                           bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, "kernel_dilate", std::move(source), std::move(destination), size, iterations,
                  wait_until_completed, library_path) {}

ErodeKernel::ErodeKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, int size, int iterations,
                         bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, "kernel_erode", std::move(source), std::move(destination), size, iterations,
                  wait_until_completed, library_path) {}

namespace {

// Tile of the tiled chroma average (SATURATION_LANES and SATURATION_LENGTH of CAReduction.cl).
constexpr std::uint64_t kSaturationLanes = 16;
constexpr std::uint64_t kSaturationLength = 32;

// Narrow work-groups: each work item already computes a tile in vector registers, and a 720-line
// frame has under two thousand tiles; the default plan's wide groups would leave cores idle.
class SaturationTiles : public StripFunction {
 public:
  SaturationTiles(void* command_queue, bool wait_until_completed, const std::string& library_path)
      : StripFunction(command_queue, "kernel_saturation_average_strips", wait_until_completed, library_path) {}
};

}  // namespace

SaturationAverage::SaturationAverage(void* command_queue, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, int size, int iterations,
                                     bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, "kernel_saturation_average", std::move(source), std::move(destination), size,
                  iterations, wait_until_completed, library_path),
      tiles_(std::make_shared<SaturationTiles>(command_queue, wait_until_completed, library_path)) {}

SaturationAverage::~SaturationAverage() = default;

void SaturationAverage::process() {
  auto source = get_source();
  auto destination = get_destination();
  const int size = std::max(get_size(), 0);
  if (!source || !destination || get_iterations() <= 0) return;
  if (size > kMaxTiledSize) {
    MorphKernel::process();
    return;
  }
  tiles_->set_wait_completed(is_wait_completed());
  TextureDesc desc = destination->get_desc();
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto line = TextureHolder::Make(get_command_queue(), desc, nullptr);
  auto bind = [&](CommandEncoder& encoder, const std::shared_ptr<TextureHolder>& in,
                  const std::shared_ptr<TextureHolder>& out, int dx, int dy) {
    encoder.bind_texture(in, 0);
    encoder.bind_texture(out, 1);
    encoder.bind_value(static_cast<std::int32_t>(size), 2);
    encoder.bind_value(int2{dx, dy}, 3);
  };
  auto pass = [&](const std::shared_ptr<TextureHolder>& in, const std::shared_ptr<TextureHolder>& out, int dx,
                  int dy) {
    const bool same = in->get_width() == out->get_width() && in->get_height() == out->get_height();
    if (!same) {
      // A source of another size is read through the texel mapping of the per-texel form.
      execute([&](CommandEncoder& encoder) {
        bind(encoder, in, out, dx, dy);
        return CommandEncoder::Size{out->get_width(), out->get_height(), 1};
      });
      return;
    }
    tiles_->execute([&](CommandEncoder& encoder) {
      bind(encoder, in, out, dx, dy);
      // One work item per tile: tiles lie along the pass, so their shape turns with it.
      const std::uint64_t w = out->get_width(), h = out->get_height();
      const std::uint64_t tile_w = dx != 0 ? kSaturationLength : kSaturationLanes;
      const std::uint64_t tile_h = dx != 0 ? kSaturationLanes : kSaturationLength;
      return CommandEncoder::Size{(w + tile_w - 1) / tile_w, (h + tile_h - 1) / tile_h, 1};
    });
  };
  auto from = source;
  for (int i = 0; i < get_iterations(); ++i) {
    pass(from, line, 1, 0);
    pass(line, destination, 0, 1);
    from = destination;
  }
}

}  // namespace tessaran
