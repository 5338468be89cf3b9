#pragma once
// Shared set-up of the render suite: the bundle loaded through its exported entry points by
// the test host, instances, small frames and the statistics the checks use.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ofxhost/Host.h"

namespace render_test {

namespace fs = std::filesystem;

// The bundle built beside the tests, and the test module whose instances run with the
// State's master switch off.
std::string bundle_path();
std::string master_off_bundle_path();
// The test module whose film chain fails on every frame.
std::string chain_failure_bundle_path();
// The full edition (every section), and a module of it whose instances write the State of
// each rendered frame (read back with last_frame_state).
std::string full_bundle_path();
std::string state_probe_bundle_path();
// The plug-in layer with the feature mask that TESSARAN_TEST_FEATURE_MASK holds when the module
// is first loaded in this process.
std::string masked_features_bundle_path();

// One loaded bundle per path for the whole program (a module is loaded once per process).
ofxhost::Plugin& plugin_at(const std::string& path, ofxhost::HostMode mode = ofxhost::HostMode::Common);
inline ofxhost::Plugin& plugin() { return plugin_at(bundle_path()); }
inline ofxhost::Plugin& full_plugin() { return plugin_at(full_bundle_path()); }
// The full edition's filter-context descriptor (a failed describe is a test failure).
ofxhost::Effect& full_descriptor();

// A copy of the bundle (or of the bundle at `source`) in a fresh folder below TMPDIR, so its
// files can be changed. The folder is removed when the test program ends.
std::string copy_bundle(const std::string& name, const std::string& source = bundle_path());
// A fresh, empty folder $TMPDIR/<name> for a copy of a module, removed when the test program ends.
fs::path module_folder(const std::string& name);

// A copy of the bundle at `source` with a user folder of its own, both made anew below
// $TMPDIR/<name>-<n> (n counts the copies of this process) and the copy loaded while
// TESSARAN_USER_LOCAL points at that folder: the stores, LUT folders and program cache it reads
// are its own. A test that writes stores or LUT files gives them to such a copy, so it reads
// nothing another test left and leaves nothing the others read; the bundles themselves share
// one user folder per suite and no test writes there.
struct OwnStore {
  ofxhost::Plugin* plugin = nullptr;
  // The copy's per-user container: its user folder + "/tessaran/" + its identifier.
  std::string container;
};
OwnStore plugin_with_own_store(const std::string& name, const std::string& source = full_bundle_path());
// The running test's copy with a store of its own: made on the test's first call with this
// name and source, the same copy for the rest of that test.
const OwnStore& test_store(const std::string& name, const std::string& source = full_bundle_path());

std::unique_ptr<ofxhost::Instance> make_instance(ofxhost::Plugin& plugin);

// Chooses the Super 8 preset, whose small film canvas makes grain synthesis several times
// cheaper than the 35 mm default; for checks where the look of the grain does not matter.
void use_small_canvas(ofxhost::Instance& instance);

// Grey and colour ramps with alpha varying across the frame (0.25 .. 1), so a lost alpha or a
// swapped channel shows.
ofxhost::FloatImage ramp_frame(int width, int height);
ofxhost::FloatImage flat_frame(int width, int height, float value);

struct Rendered {
  OfxStatus status = kOfxStatFailed;
  ofxhost::FloatImage image;
};
Rendered render(ofxhost::Instance& instance, const ofxhost::FloatImage& source, bool opencl,
                const ofxhost::RenderOptions& extra = {});

// Largest absolute difference over the colour channels (alpha apart) and over alpha.
float max_colour_difference(const ofxhost::FloatImage& a, const ofxhost::FloatImage& b);
float max_alpha_difference(const ofxhost::FloatImage& a, const ofxhost::FloatImage& b);
bool all_finite(const ofxhost::FloatImage& image);
std::size_t changed_pixels(const ofxhost::FloatImage& a, const ofxhost::FloatImage& b, float tolerance);

// Statistics of output minus input on one channel.
struct Stats {
  double mean = 0;
  double stddev = 0;
};
Stats difference_stats(const ofxhost::FloatImage& out, const ofxhost::FloatImage& in, int channel);
// Correlation of the green difference of horizontally neighbouring pixels: near 0 for fine
// grain, rising with the grain size.
double neighbour_correlation(const ofxhost::FloatImage& out, const ofxhost::FloatImage& in);
// Largest difference of alpha from its round trip through half floats (0 when alpha is kept
// at the "half" precision).
float max_alpha_difference_half(const ofxhost::FloatImage& out, const ofxhost::FloatImage& in);

// The value a float takes after a round trip through IEEE half (round to nearest even).
float to_half_and_back(float value);

// Runs `work` and fails the suite, instead of hanging it, when it does not finish in time.
template <class Work>
void within(std::chrono::seconds limit, const char* what, Work&& work) {
  std::packaged_task<void()> task(std::forward<Work>(work));
  auto done = task.get_future();
  std::thread(std::move(task)).detach();
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within %lld s: the host hangs\n", what,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(3);
  }
  done.get();
}

// Text of the plug-in log and of the support library's log of this suite.
std::string plugin_log();
std::string ofx_log();

// The State of the last frame a state-probe instance rendered: {"state": the preset document,
// "available": the glow, vignette, breath and weave flags, "gate_weave_frame": the weave
// applied}. Empty when nothing was written.
nlohmann::json last_frame_state();

std::string param_text(ofxhost::Instance& instance, const std::string& name);
bool param_enabled(ofxhost::Instance& instance, const std::string& name);
// String choices by id, whichever way the host holds them: a string-valued choice where the
// host has them (OFX 1.5), otherwise the plug-in's index choice (option texts are the labels)
// with the chosen id in its hidden "<name>Value" string.
//   choose: picks the entry as a user (or `reason`) would; chosen: the id the plug-in holds;
//   str_choice_values: the ids offered, in order.
OfxStatus choose(ofxhost::Instance& instance, const std::string& name, const std::string& id,
                 const std::string& reason = kOfxChangeUserEdited);
std::string chosen(ofxhost::Instance& instance, const std::string& name);
std::vector<std::string> str_choice_values(ofxhost::Instance& instance, const std::string& name);
// Entries (id, label) of a string choice whose options come from data a test made (profile
// stores): choose, chosen and str_choice_values find them after this.
void set_choice_entries(const std::string& name, std::vector<std::pair<std::string, std::string>> entries);
// Puts `id` back into a string choice as a host does when it reopens a saved project: the
// stored value changes, no instance-changed call follows.
void restore_choice(ofxhost::Instance& instance, const std::string& name, const std::string& id);

}  // namespace render_test
