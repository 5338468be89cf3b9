#include "gpu/FastBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

namespace {

// Each work item already covers a strip and keeps a private line of every channel: narrow
// groups, as for every strip kernel on CPU devices (the default plan's 16 x 16 groups keep 256
// lines alive at once and leave few groups for the cores).
class LineStrips : public Function {
 public:
  using Function::Function;
  using Function::plan_dispatch;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override {
    ComputeSize size;
    size.block = {8, 1, 1};
    const std::uint64_t gx = (width + size.block.width - 1) / size.block.width;
    size.grid = {gx * size.block.width, height, std::max<std::uint64_t>(depth, 1)};
    size.threads_in_grid = gx * height;
    return size;
  }
};
// The private line of "kernel_convolve2_rows" holds this many texels either side of a strip
// (CONVOLVE2_REACH in Convolve2.cl).
constexpr int kLineReach = 36;

// Rows of a strip each work item of "kernel_convolve2_rows" computes (CONVOLVE2_ROWS).
constexpr std::uint64_t kRowsPerItem = 4;
// Rows of a strip each work item of "kernel_convolve1_rows" computes (CONVOLVE1_ROWS).
constexpr std::uint64_t kPlaneRowsPerItem = 4;
// Rows of a strip each work item of "kernel_convolve1_columns" computes (CONVOLVE1_COLUMN_ROWS).
constexpr std::uint64_t kColumnRowsPerItem = 4;

// How far the taps read either side of a texel, as the kernels count it.
int line_reach(const FastBlurTaps& taps) {
  int reach = 2;
  for (int i = 0; i < taps.samples; ++i) reach = std::max(reach, static_cast<int>(std::ceil(taps.offsets[i])) + 2);
  return reach;
}
}  // namespace

FastBlur::FastBlur(void* command_queue, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, float radius, int kind, bool wait_until_completed,
                   const std::string& library_path)
    : Kernel(command_queue, "kernel_convolve2_line", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      kind_(kind == 1 ? 1 : 0) {
  set_radius(radius);
}

FastBlur::~FastBlur() = default;

void FastBlur::set_radius(float radius) {
  radius_.fill(radius);
  taps_ = make_fast_blur_taps(radius, kind_);
  options_.samples = taps_.samples;
  options_.scale = taps_.scale;
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(taps_.samples);
  options_.weights = MemoryHolder::Make(get_command_queue(), taps_.weights.data(), bytes);
  options_.offsets = MemoryHolder::Make(get_command_queue(), taps_.offsets.data(), bytes);
}

void FastBlur::process() { fast_process(get_source(), get_destination()); }

std::shared_ptr<MemoryHolder> FastBlur::make_buffer(std::size_t length) const {
  return lender_ ? lender_(get_command_queue(), length) : MemoryHolder::Make(get_command_queue(), nullptr, length, 8);
}

std::shared_ptr<TextureHolder> FastBlur::make_texture(const TextureDesc& desc) const {
  return texture_lender_ ? texture_lender_(get_command_queue(), desc)
                         : TextureHolder::Make(get_command_queue(), desc, nullptr);
}

std::pair<std::uint64_t, std::uint64_t> FastBlur::working_size(std::uint64_t width, std::uint64_t height) const {
  // A wide radius on a small image would truncate the working size to nothing: keep a texel.
  const float scale = options_.scale;
  return {std::max<std::uint64_t>(1, static_cast<std::uint64_t>(width / scale)),
          std::max<std::uint64_t>(1, static_cast<std::uint64_t>(height / scale))};
}

// A radius of zero copies in the image passes; the plane passes always run the taps.
bool FastBlur::line_ready() const { return radius_[0] > 0.0f && line_reach(taps_) <= kLineReach; }

bool FastBlur::plane_ready() const { return line_ready() && taps_.scale == 1.0f; }

bool FastBlur::process_plane(const std::shared_ptr<MemoryHolder>& in, const std::shared_ptr<MemoryHolder>& out,
                             int stride, int width, int height) {
  if (!plane_ready() || !in || !out || width <= 0 || height <= 0) return false;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  constexpr std::uint64_t kStrip = 16;
  const std::uint64_t strips = (static_cast<std::uint64_t>(width) + kStrip - 1) / kStrip;
  auto rows = make_buffer(static_cast<std::size_t>(stride) * height * sizeof(float));
  auto pass = [&](const char* name, const std::shared_ptr<MemoryHolder>& from,
                  const std::shared_ptr<MemoryHolder>& to, std::uint64_t rows_per_item) {
    LineStrips(queue, name, wait, library).execute([&](CommandEncoder& encoder) {
      bind_plane_pass(encoder, from, stride, to, width, height);
      return CommandEncoder::Size{strips, (static_cast<std::uint64_t>(height) + rows_per_item - 1) / rows_per_item, 1};
    });
  };
  pass("kernel_convolve1_rows", in, rows, kPlaneRowsPerItem);
  pass("kernel_convolve1_columns", rows, out, kColumnRowsPerItem);
  return true;
}

void FastBlur::bind_plane_pass(CommandEncoder& encoder, const std::shared_ptr<MemoryHolder>& from, int stride,
                               const std::shared_ptr<MemoryHolder>& to, int width, int height) const {
  encoder.bind_memory(from, 0);
  encoder.bind_value(static_cast<std::int32_t>(stride), 1);
  encoder.bind_memory(to, 2);
  encoder.bind_value(static_cast<std::int32_t>(width), 3);
  encoder.bind_value(static_cast<std::int32_t>(height), 4);
  encoder.bind_memory(options_.weights, 5);
  encoder.bind_memory(options_.offsets, 6);
  encoder.bind_value(static_cast<std::int32_t>(options_.samples), 7);
}

void FastBlur::fast_process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination) {
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  // Negative and NaN radii count as zero, like the taps they give.
  if (std::all_of(radius_.begin(), radius_.end(), [](float r) { return !(r > 0.0f); })) {
    if (source != destination) PassKernel(queue, source, destination, wait, library).process();
    return;
  }
  const auto output = blur_at_working_size(source, destination, destination->get_desc());
  enlarge(output, destination);
}

std::shared_ptr<TextureHolder> FastBlur::process_unenlarged(const std::shared_ptr<TextureHolder>& source,
                                                            const TextureDesc& destination) {
  if (!source) return nullptr;
  const auto [w, h] = working_size(destination.width, destination.height);
  const bool blurs = std::any_of(radius_.begin(), radius_.end(), [](float r) { return r > 0.0f; });
  if (blurs && options_.scale > 1.0f && (w != destination.width || h != destination.height))
    return blur_at_working_size(source, nullptr, destination);
  auto out = TextureHolder::Make(get_command_queue(), destination, nullptr);
  fast_process(source, out);
  return out;
}

std::shared_ptr<TextureHolder> FastBlur::blur_at_working_size(const std::shared_ptr<TextureHolder>& source,
                                                              const std::shared_ptr<TextureHolder>& destination,
                                                              const TextureDesc& destination_desc) {
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  const float scale = options_.scale;
  TextureDesc desc = destination_desc;
  std::tie(desc.width, desc.height) = working_size(desc.width, desc.height);
  desc.depth = 1;
  desc.type = TextureDesc::type2D;
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = TextureDesc::kDeviceOnly;

  std::shared_ptr<TextureHolder> input = source, output = destination;
  if (scale > 1.0f) {
    auto small = make_texture(desc);
    const bool shrunk = source->get_width() == desc.width && source->get_height() == desc.height &&
                        (desc.width != destination_desc.width || desc.height != destination_desc.height);
    if (shrunk) {
      // A source already at the working size (a caller that shrank it in a pass of its own) is
      // read as it is.
      input = source;
      output = small;
    } else if (scale > 2.0f) {
      ResampleKernel(queue, source, small, TSRN_Bilinear, wait, library).process();
    } else {
      PassKernel(queue, source, small, wait, library).process();
    }
    if (!shrunk) input = output = small;
  }

  // Each work item of the passes computes a strip of 16 texels.
  constexpr std::uint64_t kStrip = 16;
  const std::uint64_t w = desc.width, h = desc.height, strips = (w + kStrip - 1) / kStrip;
  if (line_reach(taps_) <= kLineReach) {
    // Between the passes the rows stay in half-float planes of a buffer, so that the vertical
    // pass reads sixteen columns with a vector load instead of texel by texel through the
    // image functions (which cost most of an image-to-image pass on CPU devices).
    const std::uint64_t stride = strips * kStrip;
    auto rows = make_buffer(4 * stride * h * sizeof(std::uint16_t));
    LineStrips row_pass(queue, "kernel_convolve2_rows", wait, library);
    row_pass.execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(input, 0);
      encoder.bind_memory(rows, 1);
      encoder.bind_value(static_cast<std::int32_t>(stride), 2);
      encoder.bind_value(static_cast<std::int32_t>(w), 3);
      encoder.bind_value(static_cast<std::int32_t>(h), 4);
      encoder.bind_memory(options_.weights, 5);
      encoder.bind_memory(options_.offsets, 6);
      encoder.bind_value(static_cast<std::int32_t>(options_.samples), 7);
      return CommandEncoder::Size{strips, (h + kRowsPerItem - 1) / kRowsPerItem, 1};
    });
    LineStrips column_pass(queue, "kernel_convolve2_columns", wait, library);
    column_pass.execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(rows, 0);
      encoder.bind_value(static_cast<std::int32_t>(stride), 1);
      encoder.bind_texture(output, 2);
      encoder.bind_memory(options_.weights, 3);
      encoder.bind_memory(options_.offsets, 4);
      encoder.bind_value(static_cast<std::int32_t>(options_.samples), 5);
      return CommandEncoder::Size{strips, h, 1};
    });
  } else {
    // Lists too long for a work item's private line: the image passes, which read the taps
    // through the filter.
    auto line = make_texture(desc);
    LineStrips line_pass(queue, "kernel_convolve2_line", wait, library);
    auto pass = [&](const std::shared_ptr<TextureHolder>& in, const std::shared_ptr<TextureHolder>& out, float dx,
                    float dy) {
      line_pass.execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(in, 0);
        encoder.bind_texture(out, 1);
        encoder.bind_memory(options_.weights, 2);
        encoder.bind_memory(options_.offsets, 3);
        encoder.bind_value(static_cast<std::int32_t>(options_.samples), 4);
        encoder.bind_value(math::float2(dx, dy), 5);
        const std::uint64_t ow = out->get_width(), oh = out->get_height();
        return dx != 0.0f ? CommandEncoder::Size{(ow + kStrip - 1) / kStrip, oh, 1}
                          : CommandEncoder::Size{ow, (oh + kStrip - 1) / kStrip, 1};
      });
    };
    pass(input, line, 1.0f, 0.0f);
    pass(line, output, 0.0f, 1.0f);
  }
  return output;
}

void FastBlur::enlarge(const std::shared_ptr<TextureHolder>& output, const std::shared_ptr<TextureHolder>& destination) {
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  constexpr std::uint64_t kStrip = 16;
  const float scale = options_.scale;
  if (scale > 1.0f) {
    const bool same = output->get_width() == destination->get_width() &&
                      output->get_height() == destination->get_height();
    if (scale >= 2.0f && !same) {
      // The bilinear enlargement in strips, each reading its two source rows once.
      LineStrips(queue, "kernel_convolve2_enlarge", wait, library).execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(output, 0);
        encoder.bind_texture(destination, 1);
        return CommandEncoder::Size{(destination->get_width() + kStrip - 1) / kStrip, destination->get_height(), 1};
      });
    } else if (scale >= 2.0f) {
      // Equal sizes: the resample still filters, which a strip copy would not.
      ResampleKernel(queue, output, destination, TSRN_Bilinear, wait, library).process();
    } else {
      PassKernel(queue, output, destination, wait, library).process();
    }
  }
}

}  // namespace tessaran
