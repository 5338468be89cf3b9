#pragma once
// The effect instance the factory hands to the host: the instance plus the render action.
#include <memory>

#include "ofx/Interaction.h"

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

class Plugin : public Interaction {
 public:
  Plugin(OfxImageEffectHandle handle, std::shared_ptr<platform::User> user);
  ~Plugin() override;

  void render(const OFX::RenderArguments& args) override;
};

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7

namespace tessaran::ofx {

// False for the two window sizes that are never processed (200x180 and 550x500): hosts use
// them for thumbnails and panel previews, whose animation must not step the time curves.
bool is_renderable_window(const OfxRectI& window);

}  // namespace tessaran::ofx
