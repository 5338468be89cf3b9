#include "Bundle.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/Environment.h"
#include "ofx/support/PluginFactory.h"

namespace tessaran::test {

ofxhost::Binary& bundle() {
  // Kept to the end of the process (as hosts do): the module is never unloaded under a test.
  static ofxhost::Binary* binary = new ofxhost::Binary(TESSARAN_BUNDLE_DIR);
  return *binary;
}

std::string test_bundle_path(const std::string& name) {
  return std::string(TESSARAN_TEST_BUNDLES_DIR) + "/" + name + ".ofx.bundle";
}

ofxhost::Binary& test_bundle(const std::string& name, ofxhost::HostMode mode) {
  static std::mutex mutex;
  static auto& loaded = *new std::map<std::string, std::unique_ptr<ofxhost::Binary>>;
  std::lock_guard lock(mutex);
  auto& slot = loaded[name];
  if (!slot) slot = std::make_unique<ofxhost::Binary>(test_bundle_path(name), mode);
  return *slot;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string plugin_log() { return read_file(get_env("TESSARAN_LOGFILE")); }
std::string ofx_log() { return read_file(get_env("OFX_PLUGIN_LOGFILE")); }

int run_ofxhost(const std::string& arguments, std::string& output, const std::string& environment) {
  std::string command = environment + " " + std::string(TESSARAN_OFXHOST) + " " + arguments + " 2>/dev/null";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tessaran::test

// The test program links the plug-in layer itself (factories built in this process); it offers
// no plug-ins of its own through the support library's entry points.
void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray&) {}
