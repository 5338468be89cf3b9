#include "ofx/Identity.h"

#include <dlfcn.h>

#include <string_view>

#include "gpu/KernelSource.h"

namespace tessaran::ofx {

std::string version_text() {
  std::string text = " " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                     std::to_string(kVersionMicro);
  if (!std::string_view(kVersionPreRelease).empty()) {
    text += kVersionPreRelease;
    text += ".build" + std::to_string(kVersionBuildCounter);
  }
  return text;
}

std::string display_label(const std::string& label) { return label + version_text(); }

PluginIdentity default_identity() {
  return PluginIdentity{kPluginIdentifier, kPluginLabel, kPluginDescription, TESSARAN_FEATURE_MASK,
                        TESSARAN_DEFAULT_ENABLE_MASK};
}

std::string get_installation_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&get_installation_path), &info) || !info.dli_fname) return {};
  // .../X.ofx.bundle/Contents/Linux-x86-64/X.ofx: three levels up is the bundle.
  std::string path = info.dli_fname;
  for (int i = 0; i < 3; ++i) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    path.erase(slash);
  }
  return path;
}

std::string get_lib_path() { return tessaran::get_lib_path(); }

}  // namespace tessaran::ofx
