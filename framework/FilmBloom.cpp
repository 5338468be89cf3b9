#include "framework/FilmBloom.h"

#include <algorithm>
#include <cmath>

#include "framework/StripKernel.h"
#include "gpu/FastBlur.h"
#include "framework/WorkingPool.h"
#include "framework/WorkingTexture.h"

namespace tessaran {

FilmBloomEmitterKernel::Options bloom_emitter_options(const states::Bloom& bloom) {
  const auto& t = bloom.bloom.thresholds;
  const float d = bloom.bloom.diffusion_amount.mapped();
  FilmBloomEmitterKernel::Options o;
  o.upper_threshold = 0.5f + 0.5f * (1.0f - (t.value - t.min) / (t.max - t.min));
  o.blur_radius = 12.0f * d;
  o.brightness = bloom.bloom.brightness_amplify.mapped();
  o.inverse_blur_radius = bloom.bloom.inverse_mask.edge_radius * 12.0f * d;
  o.falloff = bloom.falloff.mapped();
  return o;
}

EdgesDetector::Options bloom_edges_options(const states::Bloom& bloom) {
  const auto& e = bloom.edges_mask;
  return {e.details_radius.mapped(), e.edge_radius, e.edge_width, e.edge_strength};
}

float bloom_glow_radius(const states::Bloom& bloom) { return 36.0f * bloom.bloom.diffusion_amount.mapped(); }

TextureDesc bloom_reduced_desc(const TextureDesc& source, float basic_size) {
  return working_desc(source, basic_size);
}

namespace {
constexpr std::uint64_t kStrip = StripKernel::kStrip;
// Rows of a strip each work item of the blend computes (BLOOM_ROWS of FilmBloom145.cl).
constexpr std::uint64_t kBlendRows = 4;
// Rows of a strip each work item of kernel_bloomEmitterRows computes (EMITTER_ROWS).
constexpr std::uint64_t kPlaneRows = 4;
// Rows of a strip each work item of kernel_bloomPlaneColumns computes (EMITTER_COLUMN_ROWS).
constexpr std::uint64_t kPlaneColumnRows = 4;

// A lights texture as the half-float planes the masking and the blend read.
BloomLightPlanes light_planes_of(void* queue, const std::shared_ptr<TextureHolder>& lights, bool wait,
                                 const std::string& library) {
  const std::uint64_t w = lights->get_width(), h = lights->get_height();
  const int stride = EdgesDetector::plane_stride(w);
  BloomLightPlanes planes{MemoryHolder::Make(queue, nullptr, 3 * static_cast<std::size_t>(stride) * h * 2, 8), stride,
                          w, h};
  StripFunction(queue, "kernel_bloomLightPlanes", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(lights, 0);
    encoder.bind_memory(planes.planes, 1);
    encoder.bind_value(static_cast<std::int32_t>(stride), 2);
    return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
  });
  return planes;
}

// An edge texture (the strengths in its red and green) as the detector's planes.
EdgesDetector::StrengthPlanes edge_planes_of(void* queue, const std::shared_ptr<TextureHolder>& edges, bool wait,
                                             const std::string& library) {
  const std::uint64_t w = edges->get_width(), h = edges->get_height();
  const int stride = EdgesDetector::plane_stride(w);
  const std::size_t bytes = static_cast<std::size_t>(stride) * h * sizeof(float);
  EdgesDetector::StrengthPlanes planes{MemoryHolder::Make(queue, nullptr, bytes, 8),
                                       MemoryHolder::Make(queue, nullptr, bytes, 8), stride};
  StripFunction(queue, "kernel_bloomEdgePlanes", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(edges, 0);
    encoder.bind_memory(planes.horizontal, 1);
    encoder.bind_memory(planes.vertical, 2);
    encoder.bind_value(static_cast<std::int32_t>(stride), 3);
    return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
  });
  return planes;
}

// Three half-float planes of width x height in one buffer lent by the working pool.
BloomLightPlanes lend_planes(void* queue, std::uint64_t width, std::uint64_t height) {
  const int stride = EdgesDetector::plane_stride(width);
  return {working_pool().lend_buffer(queue, 3 * static_cast<std::size_t>(stride) * height * 2), stride, width, height};
}

// Planes written into `texture` of their size (alpha one).
void write_planes(void* queue, const BloomLightPlanes& planes, const std::shared_ptr<TextureHolder>& texture,
                  bool wait, const std::string& library) {
  StripFunction(queue, "kernel_bloomPlanesTexture", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(planes.planes, 0);
    encoder.bind_value(static_cast<std::int32_t>(planes.stride), 1);
    encoder.bind_value(static_cast<std::int32_t>(planes.height), 2);
    encoder.bind_texture(texture, 3);
    return CommandEncoder::Size{(planes.width + kStrip - 1) / kStrip, planes.height, 1};
  });
}

// Planes as a texture of `desc`'s format and the planes' size (alpha one).
std::shared_ptr<TextureHolder> planes_texture(void* queue, const BloomLightPlanes& planes, TextureDesc desc,
                                              bool wait, const std::string& library) {
  desc.width = planes.width;
  desc.height = planes.height;
  auto texture = TextureHolder::Make(queue, desc, nullptr);
  write_planes(queue, planes, texture, wait, library);
  return texture;
}

// Whether `blur` works at a smaller size than the lights'.
bool blur_shrinks(const FastBlur& blur, std::uint64_t width, std::uint64_t height) {
  const auto [w, h] = blur.working_size(width, height);
  return blur.get_options().scale > 1.0f && (w != width || h != height);
}

// The lights masked by the edges, at the working size of `blur` where it shrinks (the masking
// and the shrink in one pass), else at the lights' size: half-float planes, as the half-float
// texture the blur's own shrink would have left.
BloomLightPlanes masked_lights(void* command_queue, const BloomLightPlanes& lights,
                               const EdgesDetector::StrengthPlanes& edges, const FastBlur& blur,
                               bool wait_until_completed, const std::string& library_path) {
  auto [w, h] = blur.working_size(lights.width, lights.height);
  if (!blur_shrinks(blur, lights.width, lights.height)) w = lights.width, h = lights.height;
  BloomLightPlanes masked = lend_planes(command_queue, w, h);
  StripFunction(command_queue, "kernel_glowMaskStrips", wait_until_completed, library_path)
      .execute([&](CommandEncoder& encoder) {
        encoder.bind_memory(lights.planes, 0);
        encoder.bind_value(static_cast<std::int32_t>(lights.stride), 1);
        encoder.bind_value(static_cast<std::int32_t>(lights.width), 2);
        encoder.bind_value(static_cast<std::int32_t>(lights.height), 3);
        encoder.bind_memory(edges.horizontal, 4);
        encoder.bind_memory(edges.vertical, 5);
        encoder.bind_value(static_cast<std::int32_t>(edges.stride), 6);
        encoder.bind_memory(masked.planes, 7);
        encoder.bind_value(static_cast<std::int32_t>(masked.stride), 8);
        encoder.bind_value(static_cast<std::int32_t>(w), 9);
        encoder.bind_value(static_cast<std::int32_t>(h), 10);
        return CommandEncoder::Size{(w + kStrip - 1) / kStrip, h, 1};
      });
  return masked;
}

}  // namespace

// The fast blur's two passes on three planes: the emitter's rows pass and its columns pass
// without the brightness. A radius that is not positive leaves the masked lights as they are,
// as the image blur copies them.
BloomLightPlanes bloom_masked_glow_planes(void* queue, const BloomLightPlanes& lights,
                                          const EdgesDetector::StrengthPlanes& edges, float radius, bool wait,
                                          const std::string& library) {
  FastBlur blur(queue, nullptr, nullptr, radius, 0, wait, library);
  blur.set_buffer_lender([](void* q, std::size_t length) { return working_pool().lend_buffer(q, length); });
  blur.set_texture_lender([](void* q, const TextureDesc& desc) { return working_pool().lend(q, desc); });
  const BloomLightPlanes masked = masked_lights(queue, lights, edges, blur, wait, library);
  if (!(radius > 0.0f)) return masked;
  const std::uint64_t w = masked.width, h = masked.height;
  if (!blur.line_ready()) {
    // A list longer than the private line: the image passes, through a texture either side.
    TextureDesc desc;
    desc.width = lights.width;
    desc.height = lights.height;
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = TextureDesc::kDeviceOnly;
    const auto glow = blur.process_unenlarged(planes_texture(queue, masked, desc, wait, library), desc);
    return light_planes_of(queue, glow, wait, library);
  }
  const auto& taps = blur.get_options();
  BloomLightPlanes glow = lend_planes(queue, w, h);
  auto rows = working_pool().lend_buffer(queue, 3 * static_cast<std::size_t>(glow.stride) * h * 2);
  const std::uint64_t strips = (w + kStrip - 1) / kStrip;
  StripFunction(queue, "kernel_bloomEmitterRows", wait, library).execute([&](CommandEncoder& encoder) {
    blur.bind_plane_pass(encoder, masked.planes, masked.stride, rows, static_cast<int>(w), static_cast<int>(h));
    return CommandEncoder::Size{strips, (h + kPlaneRows - 1) / kPlaneRows, 1};
  });
  StripFunction(queue, "kernel_bloomPlaneColumns", wait, library).execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(rows, 0);
    encoder.bind_value(static_cast<std::int32_t>(glow.stride), 1);
    encoder.bind_value(static_cast<std::int32_t>(w), 2);
    encoder.bind_value(static_cast<std::int32_t>(h), 3);
    encoder.bind_memory(glow.planes, 4);
    encoder.bind_memory(taps.weights, 5);
    encoder.bind_memory(taps.offsets, 6);
    encoder.bind_value(static_cast<std::int32_t>(taps.samples), 7);
    return CommandEncoder::Size{strips, (h + kPlaneColumnRows - 1) / kPlaneColumnRows, 1};
  });
  return glow;
}

namespace {

// The glow planes as a texture for a glow described by `glow` (of the lights' size): at the
// blur's working size in half floats where it shrinks, else of the glow's description.
std::shared_ptr<TextureHolder> glow_texture(void* queue, const BloomLightPlanes& planes, const TextureDesc& glow,
                                            bool wait, const std::string& library) {
  TextureDesc desc = glow;
  if (planes.width != glow.width || planes.height != glow.height) {
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = TextureDesc::kDeviceOnly;
  }
  return planes_texture(queue, planes, desc, wait, library);
}


void blend_planes(void* command_queue, const std::shared_ptr<TextureHolder>& source, const BloomLightPlanes& glow,
                  const BloomLightPlanes& lights, const std::shared_ptr<TextureHolder>& overscan_mask,
                  const std::shared_ptr<TextureHolder>& destination, const BloomBlend& blend,
                  bool wait_until_completed, const std::string& library_path,
                  const std::shared_ptr<TextureHolder>& base) {
  auto mask = overscan_mask;
  if (!mask) {
    // A 1 x 1 mask stands for "no mask" in the kernel.
    TextureDesc desc = source->get_desc();
    desc.width = 1;
    desc.height = 1;
    mask = TextureHolder::Make(command_queue, desc);
  }
  StripFunction(command_queue, "kernel_glowBlender", wait_until_completed, library_path)
      .execute([&](CommandEncoder& encoder) {
        encoder.bind_memory(glow.planes, 0);
        encoder.bind_value(static_cast<std::int32_t>(glow.stride), 1);
        encoder.bind_value(static_cast<std::int32_t>(glow.width), 2);
        encoder.bind_value(static_cast<std::int32_t>(glow.height), 3);
        encoder.bind_texture(destination, 4);
        encoder.bind_texture(source, 5);
        encoder.bind_memory(lights.planes, 6);
        encoder.bind_value(static_cast<std::int32_t>(lights.stride), 7);
        encoder.bind_value(static_cast<std::int32_t>(lights.width), 8);
        encoder.bind_value(static_cast<std::int32_t>(lights.height), 9);
        encoder.bind_value(static_cast<std::uint32_t>(blend.mask_view ? 1 : 0), 10);
        encoder.bind_value(blend.lights_mask_level, 11);
        encoder.bind_value(blend.impact, 12);
        encoder.bind_value(blend.saturation, 13);
        encoder.bind_texture(mask, 14);
        // Without a base its slot takes the source, which the pass then does not read.
        encoder.bind_texture(base ? base : source, 15);
        encoder.bind_value(static_cast<std::uint32_t>(base ? 1 : 0), 16);
        const std::uint64_t w = destination->get_width(), h = destination->get_height();
        return CommandEncoder::Size{(w + kStrip - 1) / kStrip, (h + kBlendRows - 1) / kBlendRows, 1};
      });
}
}  // namespace

void bloom_masked_glow(void* command_queue, const std::shared_ptr<TextureHolder>& lights,
                       const std::shared_ptr<TextureHolder>& edges, const std::shared_ptr<TextureHolder>& glow,
                       float radius, bool wait_until_completed, const std::string& library_path) {
  if (!lights || !edges || !glow) return;
  const auto planes = bloom_masked_glow_planes(
      command_queue, light_planes_of(command_queue, lights, wait_until_completed, library_path),
      edge_planes_of(command_queue, edges, wait_until_completed, library_path), radius, wait_until_completed,
      library_path);
  if (planes.width == glow->get_width() && planes.height == glow->get_height()) {
    write_planes(command_queue, planes, glow, wait_until_completed, library_path);
    return;
  }
  // The fast blur's enlargement back from its working size: the bilinear resample.
  ResampleKernel(command_queue, glow_texture(command_queue, planes, glow->get_desc(), wait_until_completed, library_path),
                 glow, TSRN_Bilinear, wait_until_completed, library_path)
      .process();
}

std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const std::shared_ptr<TextureHolder>& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed,
                                                            const std::string& library_path) {
  return bloom_masked_glow_unenlarged(command_queue, lights,
                                      edge_planes_of(command_queue, edges, wait_until_completed, library_path), glow,
                                      radius, wait_until_completed, library_path);
}

std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const EdgesDetector::StrengthPlanes& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed,
                                                            const std::string& library_path) {
  return glow_texture(command_queue,
                      bloom_masked_glow_planes(command_queue,
                                               light_planes_of(command_queue, lights, wait_until_completed, library_path),
                                               edges, radius, wait_until_completed, library_path),
                      glow, wait_until_completed, library_path);
}


BloomBlend bloom_blend_options(const states::Bloom& bloom) {
  return {bloom.mask_view.mode, bloom.lights_mask_level.mapped(), bloom.impact.mapped(), bloom.saturation.mapped()};
}

void bloom_blend(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& glow, const std::shared_ptr<TextureHolder>& lights,
                 const std::shared_ptr<TextureHolder>& overscan_mask,
                 const std::shared_ptr<TextureHolder>& destination, const BloomBlend& blend,
                 bool wait_until_completed, const std::string& library_path,
                 const std::shared_ptr<TextureHolder>& base) {
  if (!source || !glow || !lights || !destination) return;
  blend_planes(command_queue, source, light_planes_of(command_queue, glow, wait_until_completed, library_path),
               light_planes_of(command_queue, lights, wait_until_completed, library_path), overscan_mask,
               destination, blend, wait_until_completed, library_path, base);
}

namespace {
// Rows of a strip each work item of the reduction computes (BLOOM_BOX_ROWS of FilmBloom145.cl).
constexpr std::uint64_t kReduceRows = 2;
}  // namespace

void bloom_box_reduce(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<MemoryHolder>& luma,
                      int stride, bool wait_until_completed, const std::string& library_path) {
  if (!source || !destination || !luma) return;
  StripFunction(command_queue, "kernel_glowBoxReduceLuma", wait_until_completed, library_path)
      .execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(source, 0);
        encoder.bind_texture(destination, 1);
        encoder.bind_memory(luma, 2);
        encoder.bind_value(static_cast<std::int32_t>(stride), 3);
        const std::uint64_t w = destination->get_width(), h = destination->get_height();
        return CommandEncoder::Size{(w + StripKernel::kStrip - 1) / StripKernel::kStrip,
                                    (h + kReduceRows - 1) / kReduceRows, 1};
      });
}

FilmBloomKernel::FilmBloomKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : ResampleKernel(command_queue, std::move(source), nullptr, TSRN_BoxAverage, wait_until_completed, library_path),
      state_(state),
      destination_(std::move(destination)) {}

FilmBloomKernel::~FilmBloomKernel() = default;

void FilmBloomKernel::process() {
  const auto source = get_source();
  const auto destination = destination_;
  if (!source || !destination) return;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();
  const auto& bloom = state_.bloom_options;

  const TextureDesc desc = bloom_reduced_desc(source->get_desc(), bloom.basic_size);
  TextureDesc half = desc;
  half.pixel_format = TextureDesc::rgba16float;
  // A frame no taller than the working size is its own reduction (the box average of equal
  // sizes reads each texel): the passes read it directly instead of a copy.
  const bool full_size = desc.width == source->get_width() && desc.height == source->get_height();

  // The luminance plane the edge detector starts from, left by the pass that reads the frame
  // anyway: the reduction, or at full size the emitter's threshold.
  const int stride = EdgesDetector::plane_stride(desc.width);
  std::shared_ptr<MemoryHolder> luma =
      working_pool().lend_buffer(queue, static_cast<std::size_t>(stride) * desc.height * sizeof(float));
  if (!full_size) {
    // The stage's box average into "reduced", in strips that read the source rows under them
    // once.
    // A frame's worth each frame: from the working pool, which keeps it between frames.
    reduced_ = working_pool().lend(queue, desc);
    bloom_box_reduce(queue, source, reduced_, luma, stride, wait, library);
  }
  const auto& reduced = full_size ? source : reduced_;

  // The lights as half-float planes, which the masking and the blend read with plain loads.
  FilmBloomEmitterKernel emitter(queue, bloom_emitter_options(bloom), reduced, nullptr, wait, library);
  BloomLightPlanes lights;
  if (!emitter.process_to_planes(lights, full_size ? luma : nullptr)) {
    reuse_or_make(get_command_queue(), lights_, half);
    emitter.process(reduced, lights_);
    lights = light_planes_of(queue, lights_, wait, library);
    if (full_size) luma.reset();  // not written: the detector reads the frame
  }

  // The masking reads only the edges' horizontal and vertical strengths, as planes.
  EdgesDetector detector(queue, bloom_edges_options(bloom), reduced, nullptr, wait, library);
  EdgesDetector::StrengthPlanes planes;
  if (!detector.strength_planes(planes, luma)) {
    reuse_or_make(get_command_queue(), edges_, desc);
    detector.set_destination(edges_);
    detector.process();
    planes = edge_planes_of(queue, edges_, wait, library);
  }
  luma.reset();  // spent by the detector: back to the pool for the glow's planes
  // The glow stays at its blur's working size: the blend reads it there.
  blend_planes(queue, source, bloom_masked_glow_planes(queue, lights, planes, bloom_glow_radius(bloom), wait, library),
               lights, overscan_mask_, destination, bloom_blend_options(bloom), wait, library, base_);

  reduced_.reset();
  edges_.reset();
  lights_.reset();
}

}  // namespace tessaran
