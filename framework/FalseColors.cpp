#include "framework/FalseColors.h"

#include <array>

#include "framework/EngineSettings.h"
#include "framework/FalseColorsLegend.h"

namespace tessaran {

namespace {

constexpr int kLevels = 16;

// Host-side order of the legend images: 1000 is the OFX orientation (rows counted from the
// bottom), so the PNG, drawn top row first, is mirrored top to bottom to stand upright there.
OverlayKernel::Options overlay_options() {
  const std::int32_t type = processor::false_color_type();
  return OverlayKernel::Options{1.0f, type == 999, type == 1000};
}

}  // namespace

const float* false_color_map() {
  static const std::array<float, 3 * kLevels> map = [] {
    std::array<float, 3 * kLevels> m{};
    const auto& palette = processor::false_color_palette();
    for (int i = 0; i < kLevels; ++i) {
      m[3 * i] = palette[i].x;
      m[3 * i + 1] = palette[i].y;
      m[3 * i + 2] = palette[i].z;
    }
    return m;
  }();
  return map.data();
}

FalseColorsKernel::FalseColorsKernel(void* command_queue, const Options& options,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     overlay::image_cache& gradient, overlay::image_cache& scale,
                                     bool wait_until_completed, const std::string& library_path)
    : OverlayKernel(command_queue, std::move(source), destination, nullptr, overlay_options(), TSRN_Bicubic,
                    wait_until_completed, library_path),
      options_(options),
      gradient_cache_(gradient),
      scale_cache_(scale) {
  color_map_ = MemoryHolder::Make(command_queue, false_color_map(), 3 * kLevels * sizeof(float), 1);
  levels_ = kLevels;
  false_color_ = std::make_shared<Kernel>(
      command_queue, "kernel_falseColor", destination, destination,
      [this](CommandEncoder& encoder) {
        encoder.bind_memory(color_map_, 2);
        encoder.bind_value(static_cast<std::int32_t>(levels_), 3);
      },
      wait_until_completed, library_path);
  scale_overlay_ = std::make_shared<OverlayKernel>(command_queue, destination, destination, nullptr,
                                                   overlay_options(), TSRN_Bicubic, wait_until_completed, library_path);
  fetch_legend();
}

FalseColorsKernel::FalseColorsKernel(void* command_queue, const Options& options,
                                     std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                     bool wait_until_completed, const std::string& library_path)
    : FalseColorsKernel(command_queue, options, std::move(source), std::move(destination),
                        overlay::false_color_gradient_image::instance(), overlay::false_color_scale_image::instance(),
                        wait_until_completed, library_path) {}

FalseColorsKernel::FalseColorsKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                     const std::string& library_path)
    : FalseColorsKernel(command_queue, Options{}, std::move(source), std::move(destination), wait_until_completed,
                        library_path) {}

FalseColorsKernel::~FalseColorsKernel() = default;

int FalseColorsKernel::size_index(std::uint64_t width) { return width > 4096 ? 2 : (width > 1024 ? 1 : 0); }

void FalseColorsKernel::set_options(const Options& options) {
  options_ = options;
  fetch_legend();
}

void FalseColorsKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  // The base fit is left to fetch_legend, which replaces the overlay for the new size anyway.
  Kernel::set_destination(destination);
  fetch_legend();
}

void FalseColorsKernel::fetch_legend() {
  // Without the legend its images are neither decoded nor fitted. The caches hand out the
  // images fitted to this size already; the overlays then take them texel for texel.
  const auto destination = get_destination();
  if (!options_.scale_enabled || !destination) return;
  void* queue = get_command_queue();
  const int index = size_index(destination->get_width());
  const auto w = destination->get_width(), h = destination->get_height();
  set_overlay(gradient_cache_.get_fitted(queue, index, w, h, TSRN_Bicubic));
  scale_overlay_->set_destination(destination);
  scale_overlay_->set_overlay(scale_cache_.get_fitted(queue, index, w, h, TSRN_Bicubic));
}

bool FalseColorsKernel::draws_legend() const {
  return options_.scale_enabled && get_fitted_overlay() && scale_overlay_->get_fitted_overlay();
}

void FalseColorsKernel::process() {
  const auto destination = get_destination();
  if (!destination) return;
  if (!draws_legend()) {
    // The colours alone read the stage's source; the chain hands the same texture as source
    // and destination, a kernel used on its own may not.
    const auto source = get_source();
    false_color_->process(source ? source : destination, destination);
    return;
  }
  OverlayKernel::process();  // the ramp over the frame, source into destination
  // Through a texture of its own: no kernel reads the image it writes.
  TextureDesc desc = destination->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto coloured = TextureHolder::Make(get_command_queue(), desc, nullptr);
  false_color_->process(destination, coloured);
  scale_overlay_->process(coloured, destination);
}

}  // namespace tessaran
