#include "framework/FilmBloom.h"

#include <algorithm>
#include <cmath>

#include "framework/StripKernel.h"
#include "gpu/FastBlur.h"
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
// The lights masked by the edges (a texture whose red and green are the strengths, or the
// detector's planes of them), at the working size of `blur` for a glow described by `glow`
// where the blur shrinks ("kernel_glowMaskShrink"), else at the lights' size.
std::shared_ptr<TextureHolder> masked_lights(void* command_queue, const std::shared_ptr<TextureHolder>& lights,
                                             const std::shared_ptr<TextureHolder>& edges,
                                             const EdgesDetector::StrengthPlanes* planes, const FastBlur& blur,
                                             const TextureDesc& glow, bool wait_until_completed,
                                             const std::string& library_path) {
  const auto [w, h] = blur.working_size(glow.width, glow.height);
  TextureDesc desc = lights->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  const bool shrinks = blur.get_options().scale > 1.0f && (w != desc.width || h != desc.height);
  const char* pass = "kernel_glowMaskBlender";
  if (shrinks) {
    // Half floats, as the blur's own shrink would have left them.
    desc.width = w;
    desc.height = h;
    desc.pixel_format = TextureDesc::rgba16float;
    pass = "kernel_glowMaskShrink";
  } else {
    desc.pixel_format = TextureDesc::rgba32float;
  }
  // Into a texture neither the lights nor the edges are.
  auto masked = TextureHolder::Make(command_queue, desc, nullptr);
  if (planes) {
    // One pass does both, shrinking or not.
    Kernel(command_queue, "kernel_glowMaskPlanes", lights, masked,
           [&](CommandEncoder& encoder) {
             encoder.bind_memory(planes->horizontal, 2);
             encoder.bind_memory(planes->vertical, 3);
             encoder.bind_value(static_cast<std::int32_t>(planes->stride), 4);
           },
           wait_until_completed, library_path)
        .process();
    return masked;
  }
  Kernel(command_queue, pass, lights, masked, [&](CommandEncoder& encoder) { encoder.bind_texture(edges, 2); },
         wait_until_completed, library_path)
      .process();
  return masked;
}
}  // namespace

void bloom_masked_glow(void* command_queue, const std::shared_ptr<TextureHolder>& lights,
                       const std::shared_ptr<TextureHolder>& edges, const std::shared_ptr<TextureHolder>& glow,
                       float radius, bool wait_until_completed, const std::string& library_path) {
  FastBlur blur(command_queue, nullptr, glow, radius, 0, wait_until_completed, library_path);
  blur.process(masked_lights(command_queue, lights, edges, nullptr, blur, glow->get_desc(), wait_until_completed,
                             library_path),
               glow);
}

std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const std::shared_ptr<TextureHolder>& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed,
                                                            const std::string& library_path) {
  FastBlur blur(command_queue, nullptr, nullptr, radius, 0, wait_until_completed, library_path);
  return blur.process_unenlarged(
      masked_lights(command_queue, lights, edges, nullptr, blur, glow, wait_until_completed, library_path), glow);
}

std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const EdgesDetector::StrengthPlanes& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed,
                                                            const std::string& library_path) {
  FastBlur blur(command_queue, nullptr, nullptr, radius, 0, wait_until_completed, library_path);
  return blur.process_unenlarged(
      masked_lights(command_queue, lights, nullptr, &edges, blur, glow, wait_until_completed, library_path), glow);
}

BloomBlend bloom_blend_options(const states::Bloom& bloom) {
  return {bloom.mask_view.mode, bloom.lights_mask_level.mapped(), bloom.impact.mapped(), bloom.saturation.mapped()};
}

namespace {
// Rows of a strip each work item of the blend computes (BLOOM_ROWS of FilmBloom145.cl).
constexpr std::uint64_t kBlendRows = 4;
}  // namespace

void bloom_blend(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& glow, const std::shared_ptr<TextureHolder>& lights,
                 const std::shared_ptr<TextureHolder>& overscan_mask,
                 const std::shared_ptr<TextureHolder>& destination, const BloomBlend& blend,
                 bool wait_until_completed, const std::string& library_path,
                 const std::shared_ptr<TextureHolder>& base) {
  if (!source || !glow || !lights || !destination) return;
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
        encoder.bind_texture(glow, 0);
        encoder.bind_texture(destination, 1);
        encoder.bind_texture(source, 2);
        encoder.bind_texture(lights, 3);
        encoder.bind_value(static_cast<std::uint32_t>(blend.mask_view ? 1 : 0), 4);
        encoder.bind_value(blend.lights_mask_level, 5);
        encoder.bind_value(blend.impact, 6);
        encoder.bind_value(blend.saturation, 7);
        encoder.bind_texture(mask, 8);
        // Without a base its slot takes the source, which the pass then does not read.
        encoder.bind_texture(base ? base : source, 9);
        encoder.bind_value(static_cast<std::uint32_t>(base ? 1 : 0), 10);
        const std::uint64_t w = destination->get_width(), h = destination->get_height();
        return CommandEncoder::Size{(w + StripKernel::kStrip - 1) / StripKernel::kStrip,
                                    (h + kBlendRows - 1) / kBlendRows, 1};
      });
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
  reuse_or_make(get_command_queue(), reduced_, desc);
  reuse_or_make(get_command_queue(), lights_, half);

  std::shared_ptr<MemoryHolder> luma;
  if (!full_size) {
    // The reduction: the stage's box average into "reduced", in strips that read the source
    // rows under them once; it leaves the luminance plane the edge detector starts from, which
    // spares a pass reading the reduced frame back.
    const int stride = EdgesDetector::plane_stride(desc.width);
    luma = MemoryHolder::Make(queue, nullptr, static_cast<std::size_t>(stride) * desc.height * sizeof(float), 8);
    bloom_box_reduce(queue, source, reduced_, luma, stride, wait, library);
  }
  const auto& reduced = full_size ? source : reduced_;

  // The masking reads only the edges' horizontal and vertical strengths: as planes where the
  // detector's blurs run on planes, else from its texture.
  EdgesDetector detector(queue, bloom_edges_options(bloom), reduced, nullptr, wait, library);
  EdgesDetector::StrengthPlanes planes;
  const bool on_planes = detector.strength_planes(planes, luma);
  if (!on_planes) {
    reuse_or_make(get_command_queue(), edges_, desc);
    detector.set_destination(edges_);
    detector.process();
  }
  FilmBloomEmitterKernel(queue, bloom_emitter_options(bloom), reduced, lights_, wait, library).process();
  // The glow stays at its blur's working size: the blend reads it there.
  const float radius = bloom_glow_radius(bloom);
  bloom_blend(queue, source,
              on_planes ? bloom_masked_glow_unenlarged(queue, lights_, planes, half, radius, wait, library)
                        : bloom_masked_glow_unenlarged(queue, lights_, edges_, half, radius, wait, library),
              lights_, overscan_mask_, destination, bloom_blend_options(bloom), wait, library, base_);

  reduced_.reset();
  edges_.reset();
  lights_.reset();
}

}  // namespace tessaran
