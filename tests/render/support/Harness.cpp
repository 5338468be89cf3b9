/*
 * Shared helpers for the render tests. They load each plug-in bundle once per path and can copy a
 * bundle into its own temporary folder with a private user store. They make filter instances,
 * build test frames, render into a sentinel-filled image and compare images channel by channel.
 * The choice helpers turn preset ids into the labels that plain choice parameters show, and pass
 * ids straight through to string-choice parameters. Entries a test registers take precedence over
 * the lists read from the bundles. Copied folders are recorded so that the process that made them
 * removes them at exit.
 */
#include "render/support/Harness.h"

#include "framework/states/ProfileList.h"
#include "profiles/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace render_test {

using ofxhost::FloatImage;

// Each bundle path is fixed when the tests are compiled.
std::string bundle_path() { return TESSARAN_TEST_BUNDLE; }
std::string master_off_bundle_path() { return TESSARAN_MASTER_OFF_BUNDLE; }
std::string chain_failure_bundle_path() { return TESSARAN_CHAIN_FAILURE_BUNDLE; }
std::string full_bundle_path() { return TESSARAN_FULL_BUNDLE; }
std::string state_probe_bundle_path() { return TESSARAN_STATE_PROBE_BUNDLE; }
std::string masked_features_bundle_path() { return TESSARAN_MASKED_FEATURES_BUNDLE; }

// Describes the full edition in the filter context; a failing status is reported as a non-fatal
// test failure.
ofxhost::Effect& full_descriptor() {
  OfxStatus status = kOfxStatFailed;
  ofxhost::Effect* d = full_plugin().context_descriptor(kOfxImageEffectContextFilter, &status);
  EXPECT_EQ(status, kOfxStatOK);
  return *d;
}

// Reads the file the state probe module writes after each frame; a missing file gives null JSON
// and unparsable text a discarded value, and neither is an object.
nlohmann::json last_frame_state() {
  const char* tmp = std::getenv("TMPDIR");
  std::ifstream in(std::string(tmp && *tmp ? tmp : "/tmp") + "/state_probe.json");
  if (!in) return {};
  return nlohmann::json::parse(in, nullptr, false);
}

// Keeps one Binary per path for the whole program, so a bundle is loaded and described only once
// however many tests ask for it; the mode counts only on the first call for a path. The mutex
// guards both the map and that first load.
ofxhost::Plugin& plugin_at(const std::string& path, ofxhost::HostMode mode) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<ofxhost::Binary>> binaries;
  std::lock_guard lock(mutex);
  auto& binary = binaries[path];
  if (!binary) binary = std::make_unique<ofxhost::Binary>(path, mode);
  ofxhost::Plugin& p = binary->plugin(0);
  if (!p.loaded()) EXPECT_EQ(p.load_and_describe(), kOfxStatOK);
  return p;
}

namespace {

// The folders the copies of bundles went to, removed when the test program ends: a copy holds
// the whole module (about 90 MB, twice that under the sanitizers) and a suite run makes about
// thirty, which would otherwise stay on the disk until the next run of the suite. The modules
// are still loaded then; Linux frees their blocks when the process lets go of them. A child
// that a test forks and that leaves through exit() removes nothing.
class CopyFolders {
 public:
  // A root that is added twice is stored once, so it is removed only once.
  void add(const fs::path& root) {
    std::lock_guard lock(mutex_);
    if (std::find(roots_.begin(), roots_.end(), root) == roots_.end()) roots_.push_back(root);
  }
  // The errors go into ignored, so a folder that is already gone or cannot be removed does not
  // make the destructor throw.
  ~CopyFolders() {
    if (getpid() != owner_) return;
    std::error_code ignored;
    for (const fs::path& root : roots_) fs::remove_all(root, ignored);
  }

 private:
  std::mutex mutex_;
  std::vector<fs::path> roots_;
  // Records the process that built the singleton; a forked child inherits this value but has
  // another pid, so it skips the removal.
  const pid_t owner_ = getpid();
};

CopyFolders& copy_folders() {
  static CopyFolders folders;
  return folders;
}

}  // namespace

// Wipes whatever an earlier run left under the same name, so each copy starts in an empty folder.
fs::path module_folder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / name;
  fs::remove_all(root);
  fs::create_directories(root);
  copy_folders().add(root);
  return root;
}

std::string copy_bundle(const std::string& name, const std::string& bundle) {
  const fs::path root = module_folder(name);
  const fs::path source = bundle;
  const fs::path target = root / source.filename();
  // A recursive copy of the whole bundle tree to root/<bundle file name>, which gives each copy
  // its own module file to load.
  fs::copy(source, target, fs::copy_options::recursive);
  return target.string();
}

// The counter gives each copy its own folder: the name "store" gives "store-1", then "store-2".
// The mutex keeps the counter and the process-wide environment change below from overlapping.
OwnStore plugin_with_own_store(const std::string& name, const std::string& source) {
  static std::mutex mutex;
  static int copies = 0;
  std::lock_guard lock(mutex);
  const std::string folder = name + "-" + std::to_string(++copies);
  const std::string bundle = copy_bundle(folder, source);
  const fs::path user = fs::path(bundle).parent_path() / "user";
  fs::create_directories(user);
  // The plug-in takes its user folder from the environment once, when its factory is made on
  // the module's first call; the suite's own folder is put back straight after.
  const tessaran::test::ScopedEnv env("TESSARAN_USER_LOCAL", user.string());
  // The copy's path is new to plugin_at, so the module is loaded here, while the variable above is
  // set; the returned store is user/tessaran/<plugin identifier>.
  ofxhost::Plugin& plugin = plugin_at(bundle);
  return {&plugin, user.string() + "/tessaran/" + plugin.identifier()};
}

// The key joins the current test's suite and name with the arguments, so repeated calls within one
// test share a copy and each test gets a fresh one. Outside a test, both test parts of the key are
// empty.
const OwnStore& test_store(const std::string& name, const std::string& source) {
  static std::mutex mutex;
  static std::map<std::string, OwnStore> stores;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string key = std::string(test ? test->test_suite_name() : "") + "." + (test ? test->name() : "") +
                          "|" + name + "|" + source;
  std::lock_guard lock(mutex);
  auto it = stores.find(key);
  if (it == stores.end()) it = stores.emplace(key, plugin_with_own_store(name, source)).first;
  return it->second;
}

// A failed status is reported without stopping the test, and the instance is still returned.
std::unique_ptr<ofxhost::Instance> make_instance(ofxhost::Plugin& plugin) {
  auto instance = std::make_unique<ofxhost::Instance>(plugin, kOfxImageEffectContextFilter);
  EXPECT_EQ(instance->status(), kOfxStatOK);
  return instance;
}

void use_small_canvas(ofxhost::Instance& instance) {
  EXPECT_EQ(choose(instance, "grainProfileSelector", "neg8_iso200"), kOfxStatOK);
}

// u runs 0..1 from left to right and v from the first row to the last; blue is their mean and
// alpha runs 0.25..1. With a width of 96, x = 95 gives u = 1 and an alpha of 1.
FloatImage ramp_frame(int width, int height) {
  FloatImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = image.pixel(x, y);
      const float u = float(x) / float(width - 1);
      const float v = float(y) / float(height - 1);
      p[0] = u;
      p[1] = v;
      p[2] = 0.5f * (u + v);
      p[3] = 0.25f + 0.75f * u;
    }
  }
  return image;
}

// Every channel is filled with value, then each fourth float (alpha) is set to 1.
FloatImage flat_frame(int width, int height, float value) {
  FloatImage image(width, height, value);
  for (int i = 3; i < int(image.pixels.size()); i += 4) image.pixels[i] = 1.0f;
  return image;
}

Rendered render(ofxhost::Instance& instance, const FloatImage& source, bool opencl,
                const ofxhost::RenderOptions& extra) {
  Rendered r;
  // A recognisable fill, so a frame the plug-in never wrote cannot pass as its input.
  r.image = FloatImage(source.width, source.height, -7.0f);
  ofxhost::RenderOptions options = extra;
  // The opencl argument always overrides the flag in extra, so a caller picks the path here and
  // the layout through extra.
  options.opencl = opencl;
  r.status = instance.render(&source, r.image, options);
  return r;
}

// Alpha floats (index % 4 == 3) are skipped. A NaN difference sets the result to infinity, and max
// keeps infinity from then on.
float max_colour_difference(const FloatImage& a, const FloatImage& b) {
  float m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const float d = std::fabs(a.pixels[i] - b.pixels[i]);
    m = std::isnan(d) ? INFINITY : std::max(m, d);
  }
  return m;
}

float max_alpha_difference(const FloatImage& a, const FloatImage& b) {
  float m = 0;
  for (std::size_t i = 3; i < a.pixels.size(); i += 4) m = std::max(m, std::fabs(a.pixels[i] - b.pixels[i]));
  return m;
}

bool all_finite(const FloatImage& image) {
  for (float v : image.pixels) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Counts pixels, not floats: a pixel counts once if any colour channel differs by more than
// tolerance. A 96x64 frame has 6144 pixels, so the default grain test needs more than 3072 changed
// pixels.
std::size_t changed_pixels(const FloatImage& a, const FloatImage& b, float tolerance) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(a.pixels[i + c] - b.pixels[i + c]) > tolerance) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// Mean and population standard deviation of out minus in for one channel, computed as E[d²] minus
// mean²; the clamp at zero stops rounding from giving the square root a small negative value.
Stats difference_stats(const FloatImage& out, const FloatImage& in, int channel) {
  double sum = 0, sum2 = 0;
  const std::size_t n = out.pixels.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(out.pixels[i * 4 + channel]) - double(in.pixels[i * 4 + channel]);
    sum += d;
    sum2 += d * d;
  }
  Stats s;
  s.mean = sum / double(n);
  s.stddev = std::sqrt(std::max(0.0, sum2 / double(n) - s.mean * s.mean));
  return s;
}

// Pearson correlation of the green-channel change between horizontally adjacent pixels, with width
// - 1 pairs per row; grain drawn independently per pixel gives a value near zero.
double neighbour_correlation(const FloatImage& out, const FloatImage& in) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  std::size_t n = 0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x + 1 < out.width; ++x) {
      const double a = double(out.pixel(x, y)[1]) - in.pixel(x, y)[1];
      const double b = double(out.pixel(x + 1, y)[1]) - in.pixel(x + 1, y)[1];
      sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
      ++n;
    }
  }
  const double cov = sab / n - (sa / n) * (sb / n);
  return cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
}

// Compares the output alpha with the input alpha rounded through a half float, the only change the
// half precision path is expected to make to alpha.
float max_alpha_difference_half(const FloatImage& out, const FloatImage& in) {
  float m = 0;
  for (std::size_t i = 3; i < in.pixels.size(); i += 4) {
    m = std::max(m, std::fabs(out.pixels[i] - to_half_and_back(in.pixels[i])));
  }
  return m;
}

// _Float16 is a compiler extension; the round trip shows exactly what storing a value at half
// precision does to it.
float to_half_and_back(float value) { return static_cast<float>(static_cast<_Float16>(value)); }

namespace {
std::string read_all(const char* variable) {
  const char* path = std::getenv(variable);
  // An unset variable gives an empty string.
  if (!path) return {};
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

std::string plugin_log() { return read_all("TESSARAN_LOGFILE"); }
std::string ofx_log() { return read_all("OFX_PLUGIN_LOGFILE"); }

// A missing parameter is reported without stopping the test and gives empty text.
std::string param_text(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  EXPECT_NE(p, nullptr) << name;
  return p ? p->value_text() : std::string();
}

bool param_enabled(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  EXPECT_NE(p, nullptr) << name;
  return p && p->props().get_int(kOfxParamPropEnabled, 0, 1) != 0;
}

namespace {

// String choices take ids directly, while plain choices are set and read by label.
bool is_str_choice(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  return p && p->type() == kOfxParamTypeStrChoice;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

std::mutex entries_mutex;
std::map<std::string, Entries>& registered_entries() {
  static std::map<std::string, Entries> entries;
  return entries;
}

// Entries of the string choices the tests pick, as (id, label). The grain presets come from the
// list the bundle carries; profile choices from what the test registered.
std::vector<std::pair<std::string, std::string>> choice_entries(const std::string& name) {
  // Fixed mapping, so that the id "half" selects the label "Normal - fast".
  if (name == "precisionComputation") return {{"half", "Normal - fast"}, {"normal", "High - slow"}};
  {
    std::lock_guard lock(entries_mutex);
    const auto it = registered_entries().find(name);
    if (it != registered_entries().end()) return it->second;
  }
  // "Custom" always comes first, ahead of any presets read from the bundle lists below.
  std::vector<std::pair<std::string, std::string>> entries{{"custom", "Custom"}};
  // A preset selector offers "Custom" and then the presets of its list, labelled by name.
  const auto add_list = [&](auto list, const std::string& bundle, const char* file) {
    const std::string path = bundle + "/Contents/Resources/profiles/" + file;
    std::ifstream in(path, std::ios::binary);
    (void)tessaran::states::read_profile_list(list, in, path);
    for (const auto& item : list.profiles) entries.emplace_back(item.id, item.name);
  };
  namespace st = tessaran::states;
  if (name == "grainProfileSelector") add_list(st::GrainProfileList{}, bundle_path(), "grain/index_film.json");
  if (name == "filmDamageGlobalPresetSelector")
    add_list(st::FilmDamageProfileList{}, full_bundle_path(), "damage/index_dirt.json");
  if (name == "halationProfileSelector")
    add_list(st::HalationProfileList{}, full_bundle_path(), "halation/index_film.json");
  if (name == "bloomProfileSelector") add_list(st::BloomProfileList{}, full_bundle_path(), "bloom/index_film.json");
  if (name == "filmBreathProfileSelector")
    add_list(st::FilmBreathProfileList{}, full_bundle_path(), "film_breath/index_film.json");
  if (name == "gateWeaveProfileSelector")
    add_list(st::GateWeaveProfileList{}, full_bundle_path(), "gate_weave/index_film.json");
  return entries;
}

}  // namespace

void set_choice_entries(const std::string& name, std::vector<std::pair<std::string, std::string>> entries) {
  std::lock_guard lock(entries_mutex);
  registered_entries()[name] = std::move(entries);
}

OfxStatus choose(ofxhost::Instance& instance, const std::string& name, const std::string& id,
                 const std::string& reason) {
  // A string choice gets the id itself; otherwise the id is mapped to its label, so "normal"
  // becomes "High - slow".
  if (is_str_choice(instance, name)) return instance.set_param(name, id, reason);
  for (const auto& [value, label] : choice_entries(name)) {
    if (value == id) return instance.set_param(name, label, reason);
  }
  // An unknown id fails the test without stopping it and returns kOfxStatErrValue.
  ADD_FAILURE() << "no entry " << id << " in " << name;
  return kOfxStatErrValue;
}

std::string chosen(ofxhost::Instance& instance, const std::string& name) {
  // For a plain choice the id is read from the companion parameter named name + "Value", such as
  // "grainProfileSelectorValue".
  return param_text(instance, is_str_choice(instance, name) ? name : name + "Value");
}

std::vector<std::string> str_choice_values(ofxhost::Instance& instance, const std::string& name) {
  auto* p = instance.param(name);
  EXPECT_NE(p, nullptr) << name;
  if (!p) return {};
  if (p->type() == kOfxParamTypeStrChoice) return p->props().get_strings(kOfxParamPropChoiceEnum);
  const auto entries = choice_entries(name);
  std::vector<std::string> ids;
  for (const auto& label : p->props().get_strings(kOfxParamPropChoiceOption)) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.second == label; });
    // A label with no known entry is returned as "?" + label, so a comparison shows the unknown
    // option rather than skipping it.
    ids.push_back(it == entries.end() ? "?" + label : it->first);
  }
  return ids;
}

void restore_choice(ofxhost::Instance& instance, const std::string& name, const std::string& id) {
  // The id goes straight into the string choice or its "Value" companion through set_from_text,
  // without going through a label.
  auto* p = instance.param(is_str_choice(instance, name) ? name : name + "Value");
  ASSERT_NE(p, nullptr) << name;
  EXPECT_TRUE(p->set_from_text(id));
}

}  // namespace render_test
