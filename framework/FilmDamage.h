#pragma once
// Film damage: dust, hairs and scratches laid over the frame. For every enabled kind of the
// film-damage record the stage decides how many patches to draw, chooses patch images by size
// class, places, deforms, tints and flips each patch at random, and draws them six at a time
// with the patch kernels (framework/shaders/shared/FilmDamage.cl).
//
// Every choice (which patches appear, where, how they are shaped and how many are left out) is
// a hash of the seed, the frame and the patch slot: a frame shows the same damage in any
// render of it. With `freeze` on the frame drops out of the hash, so the same patches stay put
// in every frame until the kind's scale, size balance or negative balance changes.
//
// The stage, a kind (PatchKernel) and a pass (PatchNxKernel) live for one frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/assets/PatchBundle.h"
#include "framework/assets/PatchParams.h"
#include "framework/states/State.h"
#include "gpu/MemoryHolder.h"
#include "gpu/PassKernel.h"

namespace tessaran {

// The frame width at which patch sizes are given: set once per process, from the first kind
// that reaches a pass (3840 for every built-in kind).
float damage_reference_size(std::int64_t first_kind_reference);

// A kind's patch count before the per-frame jitter: amount x amount factor (the factor is 1
// while frozen), rounded down; never below 0.
std::int64_t patch_count(const states::PatchState& kind, bool freeze);

// The passes of n patches: as many full passes of six as fit, then one of the rest.
std::vector<int> patch_passes(std::int64_t n);

// The texels a placed patch can change, as a box [x0, x1) x [y0, y1) of a w x h frame (empty
// when x0 >= x1): where the patch image lands after its scale, turn and warp, within the
// kernel's own bound around the patch. A margin covers the device's rounding.
struct TexelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
TexelBox patch_footprint(const patch_params_t& p, int patch_width, int patch_height, int w, int h);

namespace impl {

// What the passes of one kind share.
struct PatchKernelImpl {
  states::PatchState state;  // after the record-wide factors
  std::shared_ptr<const PatchBundle> bundle;
  bool amount_jitter = true;
  bool freeze = false;
  std::shared_ptr<TextureHolder> mask;
  std::vector<std::shared_ptr<TextureHolder>> images;  // chosen for this frame, in slot order
  std::vector<std::shared_ptr<MemoryHolder>> buffers;  // one per drawn patch, kept until the kind ends
  std::shared_ptr<TextureHolder> placeholder;          // stands in for a slot without an image
  // The frame's description: each pass reads its tiles from here, copied from the frame just
  // before, and writes the frame (no kernel reads the image it writes).
  std::shared_ptr<TextureHolder> tiles_copy;
  std::int32_t negative_counter = 0;
  // Every draw of the kind in this frame is a hash of this key (damage_key) and what it is for.
  std::uint64_t key = 0;

  // What the kind drew, in slot order: the patch images and the records as uploaded, and the
  // kernels its passes ran.
  std::vector<std::shared_ptr<const states::PatchImage>> chosen;
  std::vector<patch_params_t> records;
  std::vector<std::string> passes;
};

// One pass of up to six patches, drawn over the frame: it runs only on the tiles of the frame
// its patches can reach, and leaves every other texel as it is. The tiles are first copied to
// the kind's tile copy, which the pass reads.
class PatchNxKernel : public tessaran::Kernel {
 public:
  static constexpr int kTile = 16;

  // Chooses the kind's images when the shared list does not hold them yet.
  PatchNxKernel(void* command_queue, const std::string& kernel_name, std::int32_t first_slot, std::int32_t count,
                std::shared_ptr<PatchKernelImpl> impl, std::shared_ptr<TextureHolder> frame,
                bool wait_until_completed = false, const std::string& library_path = "");

  void process() override;
  using tessaran::Kernel::process;

 private:
  void choose_images();
  // The record of slot `slot` as drawn (or frozen), before it is fitted to the frame.
  patch_params_t make_record(std::uint64_t slot);
  std::shared_ptr<TextureHolder> placeholder();

  std::shared_ptr<PatchKernelImpl> impl_;
  std::int32_t first_slot_;
  std::int32_t count_;
};

}  // namespace impl

struct PatchKernelOptions {
  bool amount_jitter = true;
  bool freeze = false;
  std::shared_ptr<TextureHolder> mask;
  std::int32_t seed = State::kDefaultSeed;
  double frame_time = 0.0;
};

// The key of a kind's draws: the seed, the kind and the frame; while frozen, the seed, the kind
// and the whole-number parts of its scale, size balance and negative balance instead of the
// frame.
std::uint64_t damage_key(const states::PatchState& kind, const PatchKernelOptions& options);

// One damage kind.
class PatchKernel : public PassKernel {
 public:
  PatchKernel(void* command_queue, const states::PatchState& state, std::shared_ptr<const PatchBundle> bundle,
              const PatchKernelOptions& options, std::shared_ptr<TextureHolder> source,
              std::shared_ptr<TextureHolder> destination,
              bool wait_until_completed = false, const std::string& library_path = "");

  // patch_count of the kind.
  std::int64_t count() const;
  void process() override;
  using PassKernel::process;

  std::shared_ptr<const impl::PatchKernelImpl> drawn() const { return impl_; }

 private:
  std::shared_ptr<impl::PatchKernelImpl> impl_;
};

class FilmDamageKernel : public PassKernel {
 public:
  FilmDamageKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                   std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                   const std::string& library_path = "");

  void update(const State& state) { state_ = state; }
  // The picture mask of the overscan stage; damage is laid only where it is light.
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }
  void process() override;
  using PassKernel::process;

  // What each kind drew in the last run, in kind order.
  const std::vector<std::shared_ptr<const impl::PatchKernelImpl>>& last_run() const { return last_run_; }

 private:
  State state_;
  std::shared_ptr<TextureHolder> overscan_mask_;
  std::vector<std::shared_ptr<const impl::PatchKernelImpl>> last_run_;
};

}  // namespace tessaran
