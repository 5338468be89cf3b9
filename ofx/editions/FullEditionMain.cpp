// The plug-in list of the full-edition module: one factory with every section switched on.
#include "ofx/Factory.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<tessaran::ofx::Factory>(tessaran::ofx::full_edition_identity());
  });
}
