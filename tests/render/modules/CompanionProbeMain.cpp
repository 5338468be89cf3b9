// A test module: the plug-in with the sections of TESSARAN_PROBE_FEATURE_MASK plus two things
// the tests need to see through the host:
//   - the push buttons "updateButton" and "cameraDownloadButton", which start the profile
//     fetcher but which no page of this system defines, on a page of their own;
//   - every frame it renders reports the blur and colour-checker records of the State it
//     renders from, as a log message "state" to the host (those records have no JSON form and
//     no stage that would show them in pixels).
#include <cstdio>

#include "ofx/Factory.h"
#include "ofx/Plugin.h"

namespace {

using tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7::Plugin;

class ProbePlugin : public Plugin {
 public:
  using Plugin::Plugin;
  bool process_frame(void* queue, const tessaran::State& state, const std::shared_ptr<tessaran::TextureHolder>& source,
                     const std::shared_ptr<tessaran::TextureHolder>& destination, bool source_finite,
                     tessaran::OutputRows* output_rows) override {
    const auto& b = state.blur;
    const auto& c = state.color_checker;
    char text[256];
    std::snprintf(text, sizeof text, "blur %d %d %d %d %g %g %g cc %d %d %d", b.available, b.enabled, b.legacy,
                  b.gang, b.red_radius.value, b.green_radius.value, b.blue_radius.value, c.available, c.enabled,
                  c.target);
    sendMessage(OFX::Message::eMessageLog, "state", text);
    return Plugin::process_frame(queue, state, source, destination, source_finite, output_rows);
  }
};

class ProbeFactory : public tessaran::ofx::Factory {
 public:
  using Factory::Factory;
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override {
    Factory::describeInContext(desc, context);
    auto* page = desc.definePageParam("probeGroup");
    page->setLabels("Probe", "Probe", "Probe");
    for (const char* id : {"updateButton", "cameraDownloadButton"}) {
      auto* button = desc.definePushButtonParam(id);
      button->setLabels("Download Profiles", "Download Profiles", "Download Profiles");
      page->addChild(*button);
    }
  }
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    std::lock_guard lock(tessaran::ofx::factory_mutex());
    return new ProbePlugin(handle, user(), feature_mask(), default_enable_mask());
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<ProbeFactory>(tessaran::ofx::PluginIdentity{
        TESSARAN_PROBE_IDENTIFIER, "Tessaran Companion Probe", tessaran::ofx::kPluginDescription,
        TESSARAN_PROBE_FEATURE_MASK, TESSARAN_DEFAULT_ENABLE_MASK});
  });
}
