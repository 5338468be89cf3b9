#pragma once
// With both the halation and the bloom section in a build, both glows are made from the same
// untouched frame, each into a layer of its own, and joined by one pass, so that both come
// from the frame as it entered and their mask views can be shown together.
#include <memory>
#include <string>

#include "framework/OverscanMask.h"
#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

class HalationBloomMixer : public Kernel, public OverscanMask {
 public:
  HalationBloomMixer(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                     std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                     const std::string& library_path = "");
  ~HalationBloomMixer() override;

  // Keeps the user's two mask views for the join; the copy handed to the inner stages has the
  // bloom mask view on (the bloom layer is then the glow alone) and the halation one off.
  void update(const State& state);
  void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { overscan_mask_ = mask; }

  using Kernel::process;
  void process() override;
  void bind_arguments(CommandEncoder& encoder) override;

 private:
  State state_;
  bool bloom_mask_mode_ = false;
  bool halation_mask_mode_ = false;
  std::shared_ptr<TextureHolder> bloom_layer_;
  std::shared_ptr<TextureHolder> halation_layer_;
  std::shared_ptr<TextureHolder> overscan_mask_;
};

}  // namespace tessaran
