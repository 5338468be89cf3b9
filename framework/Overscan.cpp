/*
 * Frames a picture in a film gate. OverscanKernel::process finds the gate bundle, turns horizontal
 * film left, builds a gate layer with OverscanAssembler and a placement with overscan_placement,
 * and runs OverscanFrameKernel. That kernel moves and zooms the picture, shades it with the
 * optional vignette, lays the gate pieces and perforation strips over it and writes a mask, all in
 * one pass. Turned frames and their mask are turned back afterwards, and the mask is published.
 * When the overscan is off, no bundle is found or no layer is built, unframed passes the source
 * through the vignette stage or a plain copy.
 */
#include "framework/Overscan.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "framework/WorkingPool.h"
#include "framework/gates/GateCache.h"
#include "framework/gates/GateRepository.h"
#include "gpu/MemoryHolder.h"
#include "gpu/RgbaPlane.h"

namespace tessaran {

OverscanFrameKernel::OverscanFrameKernel(void* command_queue, std::shared_ptr<TextureHolder> picture,
                                         std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> mask,
                                         std::shared_ptr<const OverscanAssembler::GateLayer> layer, Placement placement,
                                         bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_overscan", std::move(picture), std::move(destination),
             wait_until_completed, library_path),
      mask_(std::move(mask)),
      layer_(std::move(layer)),
      placement_(placement) {}

void OverscanFrameKernel::set_vignette(const VignetteArguments& vignette) {
  vignette_on_ = true;
  vignette_ = vignette;
}

void OverscanFrameKernel::process() {
  const auto picture = get_source();
  const auto destination = get_destination();
  // A missing texture, mask or layer leaves the destination untouched.
  if (!picture || !destination || !mask_ || !layer_) return;
  const OverscanSplit& gate = *layer_->gate;
  // The layer's parameters are uploaded anew on every call.
  const auto params = MemoryHolder::Make(get_command_queue(), &layer_->params, sizeof layer_->params);
  // A middle piece that the crop left empty is never read (the kernel's middle span is empty
  // then), but its argument still needs an image.
  const auto bound = [&](const std::shared_ptr<TextureHolder>& texture) {
    return texture ? texture : overscan_empty_piece(get_command_queue(), gate.desc);
  };
  const auto top = bound(gate.top), bottom = bound(gate.bottom);
  if (picture->get_width() != destination->get_width() || picture->get_height() != destination->get_height())
    throw std::runtime_error("OverscanFrameKernel: the picture and the frame differ in size");
  // Host mirror of overscan_sizes_t (framework/shaders/shared/OverscanParams.cl).
  struct Sizes {
    // Must match the kernel's struct field by field: seven int2 followed by two floats.
    int2 layer, gate_left, gate_right, gate_top, gate_bottom, perforation_left, perforation_right;
    float exposure_gain, pad;
  };
  const auto size_of = [](const std::shared_ptr<TextureHolder>& t) {
    return int2{static_cast<std::int32_t>(t->get_width()), static_cast<std::int32_t>(t->get_height())};
  };
  // exposure_gain is exp2 of the perforation exposure in stops: an exposure of 1 gives a gain of
  // 2, and -1 gives 0.5.
  const Sizes sizes{{static_cast<std::int32_t>(gate.desc.width), static_cast<std::int32_t>(gate.desc.height)},
                    size_of(gate.left),
                    size_of(gate.right),
                    size_of(top),
                    size_of(bottom),
                    size_of(layer_->left_strip->texture),
                    size_of(layer_->right_strip->texture),
                    std::exp2(layer_->params.perforation.exposure),
                    0.0f};
  // The sample position of destination texel p, in picture texels: u N - 0.5 with
  // u = ((p + 0.5) / N - t - 0.5) / zoom + 0.5, written as a p + b per axis.
  const float inverse = placement_.zoom > 0.0f ? 1.0f / placement_.zoom : 100000.0f;
  const auto offset = [&](float size, float shift) {
    // Expanding u N - 0.5 gives inverse (p + 0.5 - N (shift + 0.5)) + 0.5 N - 0.5, and this is its
    // constant part. E.g. with N 1000 and shift 0, zoom 1 gives offset 0, so texel p samples p.
    // Zoom 2 gives inverse 0.5 and offset 249.75, so texels 0 to 999 sample 249.75 to 749.25, the
    // picture's middle half.
    return inverse * (0.5f - size * (shift + 0.5f)) + 0.5f * size - 0.5f;
  };
  // Holds the slope and offset per axis, in the order x slope, y slope, x offset, y offset.
  const math::float4 picture_map(inverse, inverse, offset(static_cast<float>(picture->get_width()), placement_.shift_x),
                                 offset(static_cast<float>(picture->get_height()), placement_.shift_y));
  // Host mirror of overscan_vignette_t (framework/shaders/shared/Overscan.cl).
  struct Vignette {
    float center_x, center_y, start_point, end_point, exposure, ratio, opacity;
    std::int32_t on;
  };
  // on stays 0 unless set_vignette was called, whatever the other fields hold.
  const Vignette vignette{vignette_.center_point.x, vignette_.center_point.y, vignette_.start_point,
                          vignette_.end_point, vignette_.exposure, vignette_.ratio, vignette_.opacity,
                          vignette_on_ ? 1 : 0};
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const auto& library = get_library_path();
  // The gate cache works the coverage out when it cuts a frame and fits a strip.
  const auto& coverage = gate.coverage;
  const auto& left_coverage = layer_->left_strip->coverage;
  const auto& right_coverage = layer_->right_strip->coverage;
  if (!coverage || !left_coverage || !right_coverage)
    throw std::runtime_error("OverscanFrameKernel: the gate layer has no coverage of its pieces");
  // The picture is read from a plane (a picture texel is read by up to four texels, an image
  // read an out-of-line call), so it may be the destination itself; the plane's buffer waits in
  // the pool for the next frame.
  const RgbaPlane plane = RgbaPlane::Of(queue, picture, wait, library, [](void* q, std::size_t length) {
    return working_pool().lend_buffer(q, length);
  });
  // Runs as one pass over the destination; e.g. a width of 1920 gives 120 strip columns per row,
  // and 1921 gives 121.
  StripFunction(queue, "kernel_tessaran_overscan", wait, library).execute([&](CommandEncoder& encoder) {
    plane.bind(encoder, 0);
    encoder.bind_texture(destination, 3);
    encoder.bind_texture(mask_, 4);
    encoder.bind_texture(gate.left, 5);
    encoder.bind_texture(gate.right, 6);
    encoder.bind_texture(top, 7);
    encoder.bind_texture(bottom, 8);
    encoder.bind_texture(layer_->left_strip->texture, 9);
    encoder.bind_texture(layer_->right_strip->texture, 10);
    encoder.bind_memory(params, 11);
    encoder.bind_struct(sizes, 12);
    encoder.bind_value(picture_map, 13);
    encoder.bind_struct(vignette, 14);
    encoder.bind_memory(coverage, 15);
    encoder.bind_memory(left_coverage, 16);
    encoder.bind_memory(right_coverage, 17);
    // One work-item per strip of 16 texels of a row (OVERSCAN_STRIP in the kernel).
    return CommandEncoder::Size{(destination->get_width() + 15) / 16, destination->get_height(), 1};
  });
}

OverscanPlacement overscan_placement(const OverscanBundleDefinition& format, const states::Overscan& overscan,
                                     std::uint64_t width, std::uint64_t height) {
  OverscanPlacement p;
  const math::float2 extent = GateGeometry::window_extent(format.geometry);
  const math::float2 centre = GateGeometry::window_values(format.geometry);
  const GateSize picture{static_cast<float>(width), static_cast<float>(height)};
  // The window is cut to whole texels before the fits are worked out.
  const GateSize window{std::trunc(static_cast<float>(extent.x)), std::trunc(static_cast<float>(extent.y))};
  p.fit = GateGeometry::cover_zoom(format, picture, window);
  p.fill = GateGeometry::gate_scale(format, overscan, picture, window);
  p.zoom = GateGeometry::lens_zoom(format, overscan, window, picture);
  p.offset_x = overscan.offset_x.mapped();
  p.offset_y = overscan.offset_y.mapped();
  // Horizontal film is turned before framing, so its offsets trade axes.
  if (overscan.film_orientation == states::kOrientationHorizontal) std::swap(p.offset_x, p.offset_y);
  float hx = centre.x - 0.5f;
  // A flipped gate mirrors the window's horizontal centre about the middle.
  if (overscan.flip) hx = -hx;
  // (fit - fill) / (fit - 1) is 1 - t for the scale's position t in its range; taken so, a window
  // that exactly fits the picture (fit = 1) gives the same shift instead of 0 / 0.
  const auto& scale = overscan.scale;
  const float t = (scale.value - scale.min) / (scale.max - scale.min);
  // E.g. min 1, max 2 and value 1.5 give t 0.5, so a horizontal centre 0.1 off the middle shifts
  // by 0.05 plus the offset.
  p.shift_x = hx * (1.0f - t) + p.offset_x;
  // The vertical shift takes the whole centre offset, not scaled by t.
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
  // The vignette stage runs only when the vignette is available and enabled and a stage was set;
  // otherwise the source is copied as it is.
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
  // A disabled overscan never asks the repository.
  const auto bundle = overscan.enabled ? gate_repository_instance().get(gate_repo::key_of(overscan.id)) : nullptr;
  if (!bundle) {
    unframed(source, destination);
    return;
  }
  void* queue = get_command_queue();
  const bool turned = overscan.film_orientation == states::kOrientationHorizontal;
  // From here on, the picture, its description and the placement are in the turned orientation.
  auto picture = turned ? TextureHolder::Rotate90(source, kRotateLeft) : source;
  TextureDesc desc = picture->get_desc();
  const auto layer = OverscanAssembler(picture, bundle, overscan, state_.seed, state_.frame_time).layer();
  if (!layer) {
    unframed(source, destination);
    return;
  }

  const OverscanPlacement placement = overscan_placement(*bundle, overscan, desc.width, desc.height);
  // A turned frame is drawn into a new texture in the turned orientation and turned back into the
  // destination below; otherwise it is drawn straight into the destination.
  const auto framed = turned ? TextureHolder::Make(queue, desc) : destination;
  TextureDesc mask_desc = framed->get_desc();
  mask_desc.label = "Overscan mask";
  // Lent from the working pool in the framed texture's size.
  auto mask = working_pool().lend(queue, mask_desc);
  OverscanFrameKernel frame(queue, picture, framed, mask, layer,
                            {placement.shift_x, placement.shift_y, placement.zoom}, is_wait_completed(),
                            get_library_path());
  const auto& vignette = state_.vignette_options;
  if (vignette.available && vignette.enabled && vignette_) {
    // The vignette follows the picture: scaled with the lens zoom and centred on the moved
    // window, it shades the placed picture before the gate frames it, in the same pass.
    states::Vignette adjusted = vignette;
    // The gradient scales with the lens zoom, and the centre moves by the window's shift less the
    // overscan offset; a turned picture also negates the ratio.
    adjusted.gradient.value *= placement.zoom;
    adjusted.position.coord.x += 2.0f * (placement.shift_x - placement.offset_x);
    adjusted.position.coord.y += 2.0f * (placement.shift_y - placement.offset_y);
    if (turned) adjusted.ratio.value = -adjusted.ratio.value;
    frame.set_vignette(vignette_arguments(adjusted));
  }
  frame.process();

  if (turned) {
    // kRotateRight undoes the kRotateLeft turn made above.
    const std::int32_t clockwise = kRotateRight;
    const auto turn_back = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
      Kernel(queue, "kernel_rotate90", from, to, [=](CommandEncoder& encoder) { encoder.bind_value(clockwise, 2); })
          .process();
    };
    turn_back(framed, destination);
    // The mask comes back in the source's orientation, in a texture made here rather than lent
    // from the pool.
    TextureDesc original = source->get_desc();
    original.label = "Overscan mask";
    auto turned_mask = TextureHolder::Make(queue, original);
    turn_back(mask, turned_mask);
    mask = turned_mask;
  }
  // The mask is published in the destination's orientation in both cases.
  publish_mask(mask);
}

}  // namespace tessaran
