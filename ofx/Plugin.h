#pragma once
// The effect instance the factory hands to the host: the instance plus the render action.
#include <cstdint>
#include <memory>
#include <optional>

#include "ofx/Interaction.h"

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

class Plugin : public Interaction {
 public:
  // The edition's masks; a factory built with other masks hands its own.
  Plugin(OfxImageEffectHandle handle, std::shared_ptr<platform::User> user,
         std::uint32_t feature_mask = TESSARAN_FEATURE_MASK,
         std::uint32_t default_enable_mask = TESSARAN_DEFAULT_ENABLE_MASK);
  ~Plugin() override;

  void render(const OFX::RenderArguments& args) override;
};

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7

namespace tessaran::ofx {

// False for a window of one of the two sizes that are never processed (200x180 and 550x500)
// when it covers the whole frame: hosts render thumbnails and panel previews so, and their
// animation must not step the time curves. `frame` is the output's region in pixels; without
// it the window is rendered.
bool is_renderable_window(const OfxRectI& window, const std::optional<OfxRectI>& frame);

}  // namespace tessaran::ofx
