// A module whose plug-in list fails while the factory is built, with the exception kind named
// by TESSARAN_TEST_FACTORY_THROW (system, alloc, runtime, exception, other).
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/Environment.h"
#include "ofx/Factory.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, []() -> std::unique_ptr<tessaran::ofx::Factory> {
    auto factory = std::make_unique<tessaran::ofx::Factory>(tessaran::ofx::default_identity());
    std::string kind = tessaran::get_env("TESSARAN_TEST_FACTORY_THROW");
    if (kind == "system") throw std::system_error(std::make_error_code(std::errc::permission_denied), "container");
    if (kind == "alloc") throw std::bad_alloc();
    if (kind == "runtime") throw std::runtime_error("context construction failed");
    if (kind == "exception") throw std::logic_error("bad feature table");
    if (kind == "other") throw 42;
    return factory;
  });
}
