/*
 * Builds the plug-in's version text, labels and identities, and finds the bundle folder the module
 * was loaded from.
 */
#include "ofx/Identity.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

#include "common/Log.h"

#include "gpu/KernelSource.h"

namespace tessaran::ofx {

std::string version_text() {
  std::string text = " " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                     std::to_string(kVersionMicro);
  // An empty pre-release tag gives only major.minor.micro; otherwise the tag and ".build" with the
  // build counter follow.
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

namespace {

// The bundle folder of the loaded module: .../X.ofx.bundle/Contents/<arch>/X.ofx. Anything else
// (a module outside a bundle, a path dladdr cannot give) leaves the bundle resources
// unavailable rather than resolving them against the filesystem root.
std::string find_installation_path() {
  Dl_info info{};
  // dladdr is given the address of a function in this module, so the path it reports is this
  // module's own file.
  if (!dladdr(reinterpret_cast<void*>(&get_installation_path), &info) || !info.dli_fname) {
    log_error(true, " **** get_installation_path: the module's own path is unknown; bundle resources unavailable");
    return {};
  }
  const std::filesystem::path module = info.dli_fname;
  // For /p/A.ofx.bundle/Contents/arch/A.ofx, two parents give /p/A.ofx.bundle/Contents and one
  // more gives /p/A.ofx.bundle.
  const std::filesystem::path contents = module.parent_path().parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  // A relative path, a parent not named Contents, or a bundle at the filesystem root each give an
  // empty path.
  if (!module.is_absolute() || contents.filename() != "Contents" || bundle.empty() || bundle == bundle.root_path()) {
    log_error(true, " **** get_installation_path: %s is not inside an OFX bundle; bundle resources unavailable",
              info.dli_fname);
    return {};
  }
  return bundle.string();
}

}  // namespace

PluginIdentity full_edition_identity() {
  return PluginIdentity{"org.tessaran.openfx.TessaranQuillmarshGrainFullOpenCL_x86_64.v7", "Tessaran Quillmarsh Grain Full",
                        kPluginDescription, kFullEditionMask, TESSARAN_DEFAULT_ENABLE_MASK};
}

std::string get_installation_path() {
  // The search and its log run once per process; later calls return the stored path, even when it
  // is empty.
  static const std::string path = find_installation_path();
  return path;
}

// Forwards to tessaran::get_lib_path in the enclosing namespace.
std::string get_lib_path() { return tessaran::get_lib_path(); }

}  // namespace tessaran::ofx
