// A test module: the plug-in as shipped, except that the film chain of every frame fails with
// a GPU-style runtime error, so the render path's answer to a failure inside the chain can be
// driven through the host.
#include <stdexcept>

#include "ofx/Factory.h"
#include "ofx/Plugin.h"

namespace {

using tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7::Plugin;

class ChainFailurePlugin : public Plugin {
 public:
  using Plugin::Plugin;
  bool process_frame(void*, const tessaran::State&, const std::shared_ptr<tessaran::TextureHolder>&,
                     const std::shared_ptr<tessaran::TextureHolder>&, bool, tessaran::OutputRows*) override {
    throw std::runtime_error("kernel_film_grain: clEnqueueNDRangeKernel failed (-5)");
  }
};

class ChainFailureFactory : public tessaran::ofx::Factory {
 public:
  using Factory::Factory;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    std::lock_guard lock(tessaran::ofx::factory_mutex());
    return new ChainFailurePlugin(handle, user());
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<ChainFailureFactory>(tessaran::ofx::default_identity());
  });
}
