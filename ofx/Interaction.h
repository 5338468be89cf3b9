#pragma once
// The effect instance: one per use of the effect in the host. It owns its section contexts,
// the working and render `State` records, turns parameter edits into
// the render `State` and refreshes that `State` before every render.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/states/State.h"
#include "gpu/TextureHolder.h"
#include "ofx/Sections.h"
#include "ofx/support/Support.h"

namespace tessaran {
class OutputRows;
class Rgba2Texture;
namespace platform {
class User;
}
}  // namespace tessaran

namespace tessaran::ofx {

class EffectContext;

class Interaction : public OFX::ImageEffect {
 public:
  Interaction(OfxImageEffectHandle handle, std::shared_ptr<platform::User> user, const std::string& label,
              std::uint32_t feature_mask, std::uint32_t default_enable_mask);
  ~Interaction() override;

  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& param_name) override;
  // Float RGBA in and out, and whether the output changes from frame to frame over a still
  // source (grain and the animated sections do): hosts cache the frames of an effect that
  // does not say so.
  void getClipPreferences(OFX::ClipPreferencesSetter& preferences) override;

  // Runs every context's update_state at the render time into the working State, copies it
  // into the render State and writes the animated values of that time into it. Returns the render State as it was
  // when the mutex was released, so the render works on exactly the frame it refreshed even
  // when an edit on another thread changes the instance right after.
  State refresh_state(const OFX::RenderArguments& args);
  bool is_half_precision() const;

  // A copy of the render State taken under the instance mutex.
  State render_state_copy();
  // The State the parameters give now (at `time`), without touching the instance's records or
  // stepping the animation.
  State current_state(double time);
  // The contexts in update order (empty slots included).
  const std::vector<std::shared_ptr<EffectContext>>& contexts() const { return update_order_; }
  const std::shared_ptr<EffectContext>& context(Section section) const {
    return slots_[static_cast<std::size_t>(section)];
  }

  OFX::Clip* source_clip() const { return source_clip_; }
  OFX::Clip* output_clip() const { return output_clip_; }
  const std::string& label() const { return label_; }
  std::uint32_t feature_mask() const { return feature_mask_; }
  const std::shared_ptr<platform::User>& user() const { return user_; }

  // The companion programs (ofx/Companions.cpp). Both block until the program has exited.
  // The LUT generator gets the State the parameters give at `time`, the event's time.
  void open_lut_generator(double time);
  void open_profile_fetcher();

  // Runs the film chain of one frame from `source` into `destination` on `queue`;
  // `source_finite` says the upload already made every texel finite. `output_rows` (may be
  // null) are the host's output rows, which the chain's last pass may write itself: true when
  // it did, and the destination then holds nothing of the frame. The image processor calls it;
  // a test module overrides it to force a failure inside the chain.
  virtual bool process_frame(void* queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination, bool source_finite,
                             OutputRows* output_rows);

  // The frame-sized textures of this instance's last render, filled again by the next render on
  // the same queue: a fresh 4K image pays a page fault per 4 KiB on first touch, which costs
  // more than the frame's transfer. Renders of one instance never overlap (the effect is
  // instance-safe), so the record needs no lock of its own.
  struct FrameTextures {
    void* queue = nullptr;
    bool half = false;
    std::shared_ptr<Rgba2Texture> upload;
    std::shared_ptr<TextureHolder> destination;
  };
  FrameTextures& frame_textures() { return frame_textures_; }

 protected:
  // The animated values of the frame at `time` (a function of the time, the seed and the
  // settings alone) into the render State.
  void prepare_frame(double time);

  // Recursive: hosts built on the OFX host-support library answer every value a context
  // writes inside changedParam (a preset copied into the controls, "Disable All Tools") with
  // a nested instance-changed call on the same thread. The nested call goes through without
  // waiting on itself; renders on other threads still wait until the whole edit is applied.
  std::recursive_mutex mutex_;
  OFX::Clip* output_clip_ = nullptr;
  OFX::Clip* source_clip_ = nullptr;
  std::string label_;
  std::uint32_t feature_mask_;
  std::uint32_t default_enable_mask_;
  State render_state_;
  State working_state_;
  std::array<std::shared_ptr<EffectContext>, kSectionCount> slots_;
  std::vector<std::shared_ptr<EffectContext>> update_order_;
  std::shared_ptr<platform::User> user_;
  OFX::StrChoiceParam* precision_ = nullptr;
  OFX::IntParam* seed_ = nullptr;
  FrameTextures frame_textures_;
};

}  // namespace tessaran::ofx
