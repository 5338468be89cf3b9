#pragma once
// Bloom: light above a threshold is isolated on a copy of the frame reduced to about
// `basic_size` lines, spread by blurs, shaped by an edge mask and a mask of the lights, and
// added back onto the full-size frame. Only the reduction and the final blend touch the full
// frame.
#include <memory>
#include <string>

#include "framework/FilmBloomEmitter.h"
#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "gpu/Morphology.h"
#include "gpu/ResampleKernel.h"

namespace tessaran {

// What the stage derives from the bloom record.
FilmBloomEmitterKernel::Options bloom_emitter_options(const states::Bloom& bloom);
EdgesDetector::Options bloom_edges_options(const states::Bloom& bloom);
// Radius of the spreading blur after the masking: 36 times the mapped diffusion.
float bloom_glow_radius(const states::Bloom& bloom);

// The reduced description: the source's, scaled by min(1, basic_size / height), device only.
// A basic size that is not a positive number works at full size.
TextureDesc bloom_reduced_desc(const TextureDesc& source, float basic_size);

// The stage's reduction ("kernel_glowBoxReduceLuma"): the box average of `source` into
// `destination` (the resample's TSRN_BoxAverage, to the bit), and the luminance of each texel
// it writes into `luma`, a plane of floats with rows `stride` floats apart (stride a multiple of
// 16 at least the width; lanes past the width repeat the row's last texel), which is what the
// edge detector's strength_planes starts from.
void bloom_box_reduce(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<MemoryHolder>& luma,
                      int stride, bool wait_until_completed = false, const std::string& library_path = "");

// The lights kept where the edge map is strong ("kernel_glowMaskBlender"'s formula), blurred by
// `radius` into glow (lights' size). Where the blur works at a smaller size, the masking and the
// blur's shrink run as one pass at that size ("kernel_glowMaskStrips", on the lights and the
// strengths as planes), so no full-size masked copy is made; the blur runs on half-float planes
// (bloom_masked_glow_planes) and is enlarged into glow. The glow's alpha is one: the blend reads
// only its colour.
void bloom_masked_glow(void* command_queue, const std::shared_ptr<TextureHolder>& lights,
                       const std::shared_ptr<TextureHolder>& edges, const std::shared_ptr<TextureHolder>& glow,
                       float radius, bool wait_until_completed = false, const std::string& library_path = "");
// The same glow left at the blur's working size where the blur shrinks (FastBlur's
// process_unenlarged for a glow described by `glow`): its bilinear read at the glow's size is
// what bloom_masked_glow writes, to half-float rounding.
std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const std::shared_ptr<TextureHolder>& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed = false,
                                                            const std::string& library_path = "");

// The same with the edge strengths as the edge detector's planes (EdgesDetector::strength_planes
// of a source of the lights' size).
std::shared_ptr<TextureHolder> bloom_masked_glow_unenlarged(void* command_queue,
                                                            const std::shared_ptr<TextureHolder>& lights,
                                                            const EdgesDetector::StrengthPlanes& edges,
                                                            const TextureDesc& glow, float radius,
                                                            bool wait_until_completed = false,
                                                            const std::string& library_path = "");

// What the stage runs: the masked glow as half-float planes (BloomLightPlanes' layout) left at
// the blur's working size where it shrinks, else at the lights' size, from the lights and the
// edge strengths as planes; what the two functions above turn into textures. The blur's passes
// on three planes round where the fast blur's image passes round (the shrunk masked lights, the
// rows between the passes and the result in half floats); planes from the working pool.
BloomLightPlanes bloom_masked_glow_planes(void* command_queue, const BloomLightPlanes& lights,
                                          const EdgesDetector::StrengthPlanes& edges, float radius,
                                          bool wait_until_completed = false, const std::string& library_path = "");

// The blend's settings, from the bloom record.
struct BloomBlend {
  bool mask_view = false;  // the clamped glow alone, with the source's alpha
  float lights_mask_level = 0.0f;
  float impact = 1.0f;
  float saturation = 1.0f;
};
BloomBlend bloom_blend_options(const states::Bloom& bloom);

// The glow onto `source` into `destination` of its size ("kernel_glowBlender"). `lights` are
// at the middle size (the reduced frame's, no larger than the frame), read as half floats (the
// stage's lights are half-float planes); `glow`, no larger than the lights and read as half
// floats as well (the stage's glow planes), stands for its bilinear enlargement to their size, which the blend reads
// bilinearly at the frame's size: the glow a blur left at its working size is read there,
// never through enlarged copies. A null overscan mask scales nothing. A base (of the
// destination's size) is added to the result: the halation composite, onto which the mixer lays
// the glow alone without a pass and a frame of its own.
void bloom_blend(void* command_queue, const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& glow, const std::shared_ptr<TextureHolder>& lights,
                 const std::shared_ptr<TextureHolder>& overscan_mask,
                 const std::shared_ptr<TextureHolder>& destination, const BloomBlend& blend,
                 bool wait_until_completed = false, const std::string& library_path = "",
                 const std::shared_ptr<TextureHolder>& base = nullptr);

class FilmBloomKernel : public ResampleKernel, public OverscanMask {
 public:
  FilmBloomKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~FilmBloomKernel() override;

  void update(const State& state) { state_ = state; }
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }
  // A frame of the destination's size added to the result (see bloom_blend); none by default.
  void set_base(const std::shared_ptr<TextureHolder>& base) { base_ = base; }

  using Kernel::process;
  void process() override;
  std::shared_ptr<TextureHolder> get_destination() const override { return destination_; }
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override { destination_ = destination; }

 private:

  State state_;
  std::shared_ptr<TextureHolder> destination_;
  std::shared_ptr<TextureHolder> reduced_;
  std::shared_ptr<TextureHolder> edges_;
  std::shared_ptr<TextureHolder> lights_;
  std::shared_ptr<TextureHolder> overscan_mask_;
  std::shared_ptr<TextureHolder> base_;
};

}  // namespace tessaran
