// A test module: the full edition, whose instances also write the State of each frame they
// render (the record of the preset document plus the sections' available flags, which that document leaves
// out) to $TMPDIR/state_probe.json, so tests can see what the pages turned into.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/states/StateJson.h"
#include "ofx/Factory.h"
#include "ofx/Plugin.h"

namespace {

using tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7::Plugin;

// Falls back to /tmp when TMPDIR is unset or empty, and builds the same name that last_frame_state
// in the test harness reads, so the two must keep matching.
std::string probe_path() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/state_probe.json";
}

class StateProbePlugin : public Plugin {
 public:
  using Plugin::Plugin;

  // The probe file is written before the frame is handed to the base class, so it holds this
  // frame's State whatever the chain then does with the frame.
  bool process_frame(void* queue, const tessaran::State& state, const std::shared_ptr<tessaran::TextureHolder>& source,
                     const std::shared_ptr<tessaran::TextureHolder>& destination, bool source_finite,
                     tessaran::OutputRows* output_rows) override {
    std::ostringstream document;
    (void)tessaran::write_state_json(state, document);
    nlohmann::json probe;
    // Parsing with exceptions off turns unreadable text into a discarded value, which is not an
    // object, so "state" becomes null instead of throwing inside a render.
    const auto written = nlohmann::json::parse(document.str(), nullptr, false);
    probe["state"] = written.is_object() ? written["state"] : nlohmann::json();
    probe["available"] = {{"halation", state.halation_options.available},
                          {"bloom", state.bloom_options.available},
                          {"vignette", state.vignette_options.available},
                          {"film_breath", state.film_breath.available},
                          {"gate_weave", state.gate_weave.available}};
    // The gate weave values of this very frame, taken from the State it renders from, so tests can
    // follow them from frame to frame.
    probe["gate_weave_frame"] = {{"scale", state.gate_weave.scale},
                                 {"translate_x", state.gate_weave.translate_x},
                                 {"translate_y", state.gate_weave.translate_y},
                                 {"angle", state.gate_weave.angle}};
    // Truncating on each frame leaves only the latest frame in the file, and the temporary stream
    // is closed at the end of this statement, so the file is complete before the chain runs.
    std::ofstream(probe_path(), std::ios::trunc) << probe.dump();
    return Plugin::process_frame(queue, state, source, destination, source_finite, output_rows);
  }
};

class StateProbeFactory : public tessaran::ofx::Factory {
 public:
  using Factory::Factory;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    // Holds the shared factory mutex while the instance is built, as the other test modules'
    // factories do.
    std::lock_guard lock(tessaran::ofx::factory_mutex());
    // Passes on the factory's feature and default-enable masks, which come from the full edition
    // identity given below.
    return new StateProbePlugin(handle, user(), feature_mask(), default_enable_mask());
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  tessaran::ofx::add_plugin_factory(ids, [] {
    return std::make_unique<StateProbeFactory>(tessaran::ofx::full_edition_identity());
  });
}
