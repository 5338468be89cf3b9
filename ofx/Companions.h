#pragma once
// The two companion programs of an installation: the LUT generator ("Export LUT"), which takes
// the current look as a preset file and makes a LUT of it, and the profile fetcher (the download
// and update buttons), which downloads camera, film and print profiles into the per-user
// storage container. Both live in the bundle's "Contents/apps/" folder; they are separate
// programs that this project neither builds nor ships. A launch blocks the calling thread (the
// host's instance-changed call, instance mutex held) until the program has exited.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Error.h"
#include "framework/states/State.h"

namespace tessaran::platform {
class User;
}

namespace tessaran::ofx {

inline constexpr const char* kLutGeneratorProgram = "LutGenerator";
inline constexpr const char* kProfileFetcherProgram = "ProfileFetcher";

// "<installation>/Contents/apps/<program>"; without an installation path (a module outside its
// bundle) only "Contents/apps/<program>", which names the program without pointing anywhere.
std::string companion_program_path(const std::string& installation_path, const std::string& program);

// The process's temporary folder followed by "/": TMPDIR (else "/tmp") as it was when the
// module was loaded.
const std::string& temporary_folder();

// What a launch takes from the effect instance.
struct CompanionSetup {
  std::string installation_path;          // the bundle folder; empty outside a bundle
  std::string temporary_folder;           // where the preset file goes, ending in "/"
  std::shared_ptr<platform::User> user;   // the storage container; null when there is none
  std::function<void(const std::string&)> report;  // one error message for the user
};

// Writes `state` into a new preset file and runs the LUT generator on it until it exits; the
// file is removed afterwards. Failures are reported through setup.report; a preset file that
// cannot be written completely starts nothing.
void run_lut_generator(const CompanionSetup& setup, const State& state, const std::string& gpu_lib_path);

// Runs the profile fetcher for the container until it exits, then drops the cached profiles
// so that the next frame reads what it downloaded. `title` is the instance label; without bit
// 0x40 in `feature_mask` (no print films in this edition) the fetcher leaves print media out.
void run_profile_fetcher(const CompanionSetup& setup, const std::string& title, std::uint32_t feature_mask);

// The completion handlers the launcher runs with (process id, 0) after the program has exited
// or (-1, -1) when it could not be started; both ignore the two numbers.
// Removes the preset file; a file already gone is no error.
void on_lut_generator_done(const std::string& preset_path, int pid, int status);
// Clears the camera and the film profile caches.
void on_profile_fetcher_done(int pid, int status);

// A new file in `folder` holding `text`, named container + "_" + seconds since the epoch + "_"
// + six random characters + ".tspreset", created exclusively (never an existing file or a link
// planted at the name) and readable by the user only. Either the whole text is in it or the
// file does not exist and the error says why (code 400).
expected<std::string> create_preset_file(const std::string& folder, const std::string& container,
                                         const std::string& text);

}  // namespace tessaran::ofx
