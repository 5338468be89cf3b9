#include "framework/Overscan.h"

#include <cmath>
#include <utility>

#include "framework/OverscanAssembler.h"
#include "framework/gates/GateRepository.h"
#include "gpu/TransformKernel.h"

namespace tessaran {

OverscanOverlayKernel::OverscanOverlayKernel(void* command_queue)
    : Kernel(command_queue, "kernel_tessaran_overscan_overlay", nullptr, nullptr, false, "") {}

void OverscanOverlayKernel::bind_arguments(CommandEncoder& encoder) {
  const auto destination = get_destination();
  if (destination && overlay_) {
    const auto difference = [](std::uint64_t a, std::uint64_t b) {
      return a == b ? 0.0f : static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
    };
    offset = math::float2(0.5f * difference(destination->get_width(), overlay_->get_width()),
                          0.5f * difference(destination->get_height(), overlay_->get_height()));
  }
  encoder.bind_texture(overlay_, 2);
  encoder.bind_value(opacity, 3);
  encoder.bind_value(static_cast<std::uint32_t>(is_h_flipped), 4);
  encoder.bind_value(static_cast<std::uint32_t>(is_v_flipped), 5);
  encoder.bind_value(offset, 6);
}

OverscanPlacement overscan_placement(const OverscanBundleDefinition& format, const states::Overscan& overscan,
                                     std::uint64_t width, std::uint64_t height) {
  OverscanPlacement p;
  const math::float2 extent = GateGeometry::window_extent(format.geometry);
  const math::float2 centre = GateGeometry::window_values(format.geometry);
  const GateSize picture{static_cast<float>(width), static_cast<float>(height)};
  const GateSize window{std::trunc(static_cast<float>(extent.x)), std::trunc(static_cast<float>(extent.y))};
  p.fit = GateGeometry::cover_zoom(format, picture, window);
  p.fill = GateGeometry::gate_scale(format, overscan, picture, window);
  p.zoom = GateGeometry::lens_zoom(format, overscan, window, picture);
  p.offset_x = overscan.offset_x.mapped();
  p.offset_y = overscan.offset_y.mapped();
  if (overscan.film_orientation == states::kOrientationHorizontal) std::swap(p.offset_x, p.offset_y);
  float hx = centre.x - 0.5f;
  if (overscan.flip) hx = -hx;
  // (fit - fill) / (fit - 1) is 1 - t for the scale's position t in its range; taken so, a window
  // that exactly fits the picture (fit = 1) gives the same shift instead of 0 / 0.
  const auto& scale = overscan.scale;
  const float t = (scale.value - scale.min) / (scale.max - scale.min);
  p.shift_x = hx * (1.0f - t) + p.offset_x;
  p.shift_y = (centre.y - 0.5f) + p.offset_y;
  return p;
}

OverscanKernel::OverscanKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                               const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      state_(state) {}

OverscanKernel::~OverscanKernel() = default;

void OverscanKernel::update(const State& state) { state_ = state; }

void OverscanKernel::set_vignette(VignetteStage stage) { vignette_ = std::move(stage); }

void OverscanKernel::unframed(const std::shared_ptr<TextureHolder>& source,
                              const std::shared_ptr<TextureHolder>& destination) {
  const auto& vignette = state_.vignette_options;
  if (vignette.available && vignette.enabled && vignette_) {
    vignette_(state_, source, destination);
    return;
  }
  PassKernel(get_command_queue(), source, destination, is_wait_completed(), get_library_path()).process();
}

void OverscanKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  if (!source || !destination) return;
  const states::Overscan& overscan = state_.overscan;
  const auto bundle = overscan.enabled ? gate_repository_instance().get(gate_repo::key_of(overscan.id)) : nullptr;
  if (!bundle) {
    unframed(source, destination);
    return;
  }
  void* queue = get_command_queue();
  const bool turned = overscan.film_orientation == states::kOrientationHorizontal;
  const auto picture = turned ? TextureHolder::Rotate90(source, kRotateLeft) : source;

  TextureDesc desc = picture->get_desc();
  desc.label = "Overscan picture";
  auto moved = TextureHolder::Make(queue, desc);
  const OverscanPlacement placement = overscan_placement(*bundle, overscan, desc.width, desc.height);
  // Straight into the new texture: the transform's own run goes through a copy so that source
  // and destination may be one texture, which they are not here.
  TransformKernel transform(queue, {-placement.shift_x, -placement.shift_y, 0.0f, placement.zoom, placement.zoom},
                            picture, moved, is_wait_completed(), get_library_path());
  transform.Kernel::process();

  const auto& vignette = state_.vignette_options;
  if (vignette.available && vignette.enabled && vignette_) {
    // The vignette follows the picture: scaled with the lens zoom, centred on the moved window.
    State adjusted = state_;
    auto& v = adjusted.vignette_options;
    v.gradient.value *= placement.zoom;
    v.position.coord.x += 2.0f * (placement.shift_x - placement.offset_x);
    v.position.coord.y += 2.0f * (placement.shift_y - placement.offset_y);
    if (turned) v.ratio.value = -v.ratio.value;
    vignette_(adjusted, moved, moved);
  }

  auto layer = OverscanAssembler(moved, bundle, overscan).layer();
  if (!layer) {
    unframed(source, destination);
    return;
  }

  // A gate image larger than the picture is cut down to it around its centre.
  auto image = layer->image;
  auto mask = layer->mask;
  if (image->get_width() > desc.width || image->get_height() > desc.height) {
    const std::uint64_t w = std::min(image->get_width(), desc.width), h = std::min(image->get_height(), desc.height);
    const auto x = static_cast<std::int32_t>((image->get_width() - w) / 2);
    const auto y = static_cast<std::int32_t>((image->get_height() - h) / 2);
    const auto cut = [&](const std::shared_ptr<TextureHolder>& texture) {
      TextureDesc d = texture->get_desc();
      d.width = w;
      d.height = h;
      auto out = TextureHolder::Make(queue, d);
      Kernel(queue, "kernel_crop", texture, out, [=](CommandEncoder& encoder) {
        encoder.bind_value(x, 2);
        encoder.bind_value(y, 3);
      }).process();
      return out;
    };
    image = cut(image);
    mask = cut(mask);
  }

  const auto framed = turned ? TextureHolder::Make(queue, desc) : destination;
  TextureDesc mask_desc = framed->get_desc();
  mask_desc.label = "Overscan mask";
  auto framed_mask = TextureHolder::Make(queue, mask_desc);
  OverscanOverlayKernel overlay(queue);
  overlay.set_overlay(image);
  overlay.process(moved, framed);
  // The mask layer is opaque everywhere, so the picture it is laid over never shows; the moved
  // picture (fully written) stands in for it rather than the new, unwritten mask texture.
  overlay.set_overlay(mask);
  overlay.process(moved, framed_mask);

  if (turned) {
    const std::int32_t clockwise = kRotateRight;
    const auto turn_back = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
      Kernel(queue, "kernel_rotate90", from, to, [=](CommandEncoder& encoder) { encoder.bind_value(clockwise, 2); })
          .process();
    };
    turn_back(framed, destination);
    TextureDesc original = source->get_desc();
    original.label = "Overscan mask";
    auto turned_mask = TextureHolder::Make(queue, original);
    turn_back(framed_mask, turned_mask);
    framed_mask = turned_mask;
  }
  publish_mask(framed_mask);
}

}  // namespace tessaran
