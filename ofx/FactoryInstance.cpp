// The factory's create-instance action, apart so that the effect instance class plugs in here.
#include "ofx/Factory.h"
#include "ofx/Plugin.h"

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

OFX::ImageEffect* Factory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) {
  std::lock_guard lock(factory_mutex());
  // The instance's sections are the factory's: a module built with another mask describes and
  // renders the same set.
  return new Plugin(handle, user_, feature_mask_, default_enable_mask_);
}

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7
