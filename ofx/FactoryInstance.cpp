// The factory's create-instance action, apart so that the effect instance class plugs in here.
#include "ofx/Factory.h"

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

OFX::ImageEffect* Factory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) {
  std::lock_guard lock(factory_mutex());
  // Until the effect instance exists the host is told the action is unsupported.
  (void)handle;
  OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
}

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7
