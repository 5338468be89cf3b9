// A module with every feature bit set: every section that has a context defines its page.
#include "ofx/Factory.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    tessaran::ofx::PluginIdentity identity = tessaran::ofx::default_identity();
    identity.feature_mask = 0xffffffffu;
    identity.default_enable_mask = 0xffffffffu;
    return std::make_unique<tessaran::ofx::Factory>(identity);
  });
}
