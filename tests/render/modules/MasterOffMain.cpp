// A test module: the plug-in as shipped, except that its instances keep the State's master
// switch off (no page of this edition sets it), so the render path without a chain can be
// driven through the host.
#include "ofx/Factory.h"
#include "ofx/Plugin.h"

namespace {

using tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7::Plugin;

class MasterOffPlugin : public Plugin {
 public:
  MasterOffPlugin(OfxImageEffectHandle handle, std::shared_ptr<tessaran::platform::User> user)
      : Plugin(handle, std::move(user)) {
    // No context writes the master switch, so it stays off through every refresh.
    render_state_.enabled = false;
    working_state_.enabled = false;
  }
};

class MasterOffFactory : public tessaran::ofx::Factory {
 public:
  using Factory::Factory;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    std::lock_guard lock(tessaran::ofx::factory_mutex());
    return new MasterOffPlugin(handle, user());
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<MasterOffFactory>(tessaran::ofx::default_identity());
  });
}
