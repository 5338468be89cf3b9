#include "framework/ScanGrain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "framework/GrainBlur.h"
#include "framework/GrainTextures.h"
#include "framework/GrainTimer.h"

namespace tessaran {

namespace {

// The longest softening list the grain kernel applies itself (its float16 argument), and the
// strips a work-item grains one above the other (SCAN_GRAIN_MAX_TAPS and SCAN_GRAIN_ROWS).
constexpr std::size_t kFusedTaps = 15;
constexpr std::uint64_t kRows = 4;

// The softening list when the grain kernel can apply it while reading the frame: an optical
// resolution (negative film) short enough, a source of the destination's size that is not the
// destination itself (the kernel reads neighbours another work-item may already have grained).
// None when the frame must be softened by its own passes first, or needs no softening.
std::optional<std::vector<float>> fused_softening(const std::shared_ptr<TextureHolder>& source,
                                                  const std::shared_ptr<TextureHolder>& destination, float radius,
                                                  std::int32_t resolution_type) {
  if (resolution_type != 0 || source == destination || !grain_softening_needed(radius, resolution_type))
    return std::nullopt;
  if (source->get_width() != destination->get_width() || source->get_height() != destination->get_height())
    return std::nullopt;
  std::vector<float> list = grain_softening_weights(radius);
  if (list.size() > kFusedTaps || list.size() % 2 == 0) return std::nullopt;
  return list;
}

}  // namespace

ScanGrainKernel::ScanGrainKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : Kernel(command_queue, "kernel_scan_grain", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state),
      canvas_width_(state.grain_options.canvas_size.width),
      canvas_height_(state.grain_options.canvas_size.height) {
  update(state);
}

void ScanGrainKernel::update(const State& state) {
  state_ = state;
  options_ = make_grain_generator_options(state_.grain_options);
}

void ScanGrainKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;

  const states::Grain grain = grain_on_canvas(state_.grain_options, canvas_width_, canvas_height_);
  const float k = grain_canvas_factor(grain, destination->get_width(), destination->get_height());
  const float radius =
      std::max(0.0f, normalized_offset(grain.scale) * grain.resolution_factor.mapped() / k) * 1.87f *
      grain_response(grain.amount);
  void* queue = get_command_queue();
  auto& pool = grain_texture_pool();

  // A short optical-resolution list is applied by the grain kernel itself while it reads the
  // frame (both images of one size, not the same image); else the frame is softened first.
  std::array<float, 16> taps{};
  std::int32_t tap_count = 0;
  GrainFrame frame{source, nullptr};
  if (const auto list = fused_softening(source, destination, radius, grain.resolution_type)) {
    std::copy(list->begin(), list->end(), taps.begin());
    tap_count = static_cast<std::int32_t>(list->size());
  } else {
    frame = grain_frame(queue, source, destination, radius, grain.resolution_type, is_wait_completed(),
                        get_library_path());
  }

  const float w = static_cast<float>(destination->get_width());
  const float h = static_cast<float>(destination->get_height());
  const float dx = w / 1920.0f, dy = h / 1080.0f;
  const float d = std::isnan(dx) ? dy : std::max(dx, dy);
  const float scale = d * (normalized_offset(grain.scale) * 2.4f);

  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(frame.frame, 0);
    encoder.bind_texture(destination, 1);
    encoder.bind_value(scale, 2);
    encoder.bind_value(grain_response(grain.amount) * 0.5f, 3);
    encoder.bind_value(grain_response(grain.shadows), 4);
    encoder.bind_value(grain_response(grain.midtones), 5);
    encoder.bind_value(grain_response(grain.highlights), 6);
    encoder.bind_value(options_.cluster_size, 7);
    encoder.bind_value(options_.colored, 8);
    encoder.bind_value(options_.color, 9);
    encoder.bind_value(options_.rotation, 10);
    encoder.bind_value(grain_timer(state_, GrainKind::scan), 11);
    encoder.bind_bytes(taps.data(), sizeof(taps), 12);
    encoder.bind_value(tap_count, 13);
    return CommandEncoder::Size{(destination->get_width() + FilmGrainGenerator::kStrip - 1) / FilmGrainGenerator::kStrip,
                                (destination->get_height() + kRows - 1) / kRows, 1};
  });
  if (frame.softened) pool.give_back(std::move(frame.softened), GrainTextureRole::frame);
}

ComputeSize ScanGrainKernel::plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return plan_strips(width, height, depth);
}

ComputeSize ScanGrainKernel::plan_dispatch(const CommandEncoder::Size& size) const {
  return plan_strips(size.width, size.height, size.depth);
}

}  // namespace tessaran
