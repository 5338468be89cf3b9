// The plug-in list of the module: one factory with this build's identity.
#include "ofx/Factory.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<tessaran::ofx::Factory>(tessaran::ofx::default_identity());
  });
}
