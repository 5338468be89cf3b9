#pragma once
// Who the plug-in is: identity, versions and build-time masks.
#include <cstdint>
#include <string>

namespace tessaran::ofx {

struct PluginIdentity {
  std::string identifier;
  std::string label;
  std::string description;
  std::uint32_t feature_mask = 0;
  std::uint32_t default_enable_mask = 0;
};

// Reverse-domain: maker, host integration, product; ".v7" marks the major version. It also
// names the per-user storage container.
inline constexpr const char* kPluginIdentifier = "org.tessaran.openfx.TessaranQuillmarshGrainOpenCL_x86_64.v7";
inline constexpr const char* kPluginLabel = "Tessaran Quillmarsh Grain";
inline constexpr const char* kPluginDescription =
    "Tessaran Quillmarsh Grain OFX Plugin is a tool for create realistic film grain emulation.";
inline constexpr const char* kPluginGrouping = "Film Emulation";

inline constexpr unsigned int kVersionMajor = 7;
inline constexpr unsigned int kVersionMinor = 4;
inline constexpr unsigned int kVersionMicro = 1;
inline constexpr unsigned int kVersionBuild = 614;
inline constexpr const char* kVersionPreRelease = "-beta2";
inline constexpr unsigned int kVersionBuildCounter = 1;

// " 7.4.1-beta2.build1": what the displayed label and the instance label append.
std::string version_text();
// "Tessaran Quillmarsh Grain 7.4.1-beta2.build1"
std::string display_label(const std::string& label);

// The identity of this build (TESSARAN_FEATURE_MASK, TESSARAN_DEFAULT_ENABLE_MASK).
PluginIdentity default_identity();

// Every section bit: the edition the test host drives to exercise the whole film chain. It is
// installed beside the shipped edition under its own identifier (and so its own storage).
inline constexpr std::uint32_t kFullEditionMask = 0xC03FFFFFu;
PluginIdentity full_edition_identity();

// The bundle folder that holds the loaded module (found from one of our own symbols);
// "/usr/OFX/Plugins/TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx.bundle" when installed in
// the standard place.
std::string get_installation_path();
// Empty: kernels come from the program text embedded in the module (the GPU layer's).
std::string get_lib_path();

}  // namespace tessaran::ofx
