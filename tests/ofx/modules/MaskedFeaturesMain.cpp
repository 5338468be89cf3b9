// A module of the plug-in layer with another feature mask: every bit by default, or the mask
// given in TESSARAN_TEST_FEATURE_MASK (decimal or 0x hex) when the module starts.
#include <cstdlib>

#include "common/Environment.h"
#include "ofx/Factory.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    tessaran::ofx::PluginIdentity identity = tessaran::ofx::default_identity();
    std::string mask = tessaran::get_env("TESSARAN_TEST_FEATURE_MASK");
    identity.feature_mask = mask.empty() ? 0xffffffffu : static_cast<std::uint32_t>(std::strtoul(mask.c_str(), nullptr, 0));
    identity.default_enable_mask = 0xffffffffu;
    return std::make_unique<tessaran::ofx::Factory>(identity);
  });
}
