#include "gpu/FastBlur.h"

#include <algorithm>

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
  const float scale = options_.scale;
  TextureDesc desc = destination->get_desc();
  // A wide radius on a small image would truncate the working size to nothing: keep a texel.
  desc.width = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(desc.width / scale));
  desc.height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(desc.height / scale));
  desc.depth = 1;
  desc.type = TextureDesc::type2D;
  desc.pixel_format = TextureDesc::rgba16float;
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto line = TextureHolder::Make(queue, desc, nullptr);

  std::shared_ptr<TextureHolder> input = source, output = destination;
  if (scale > 1.0f) {
    auto small = TextureHolder::Make(queue, desc, nullptr);
    if (scale > 2.0f) {
      ResampleKernel(queue, source, small, TSRN_Bilinear, wait, library).process();
    } else {
      PassKernel(queue, source, small, wait, library).process();
    }
    input = output = small;
  }

  // Each work item of "kernel_convolve2_line" computes a strip of 16 texels along the pass.
  constexpr std::uint64_t kStrip = 16;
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
      const std::uint64_t w = out->get_width(), h = out->get_height();
      return dx != 0.0f ? CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1}
                        : CommandEncoder::Size{w, (h + kStrip - 1) / kStrip, 1};
    });
  };
  pass(input, line, 1.0f, 0.0f);
  pass(line, output, 0.0f, 1.0f);

  if (scale > 1.0f) {
    if (scale >= 2.0f) {
      ResampleKernel(queue, output, destination, TSRN_Bilinear, wait, library).process();
    } else {
      PassKernel(queue, output, destination, wait, library).process();
    }
  }
}

}  // namespace tessaran
