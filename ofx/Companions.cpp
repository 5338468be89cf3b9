#include "ofx/Companions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/Environment.h"
#include "common/Launcher.h"
#include "common/Log.h"
#include "framework/states/StateJson.h"
#include "ofx/Identity.h"
#include "ofx/Interaction.h"
#include "ofx/support/Log.h"
#include "framework/catalogue/camera/CameraProfileCache.h"
#include "framework/catalogue/film/FilmProfileCache.h"
#include "framework/catalogue/ProfileResolution.h"
#include "framework/catalogue/User.h"

namespace tessaran::ofx {

namespace {

// Fixed when the module loads; never destroyed, since hosts may unload the module late in
// their exit.
const std::string* const g_temporary_folder = new std::string(temp_directory() + "/");

constexpr std::uint32_t kPrintMediaBit = 0x40;

constexpr const char* kOutsideBundle = "the program cannot be found: the plug-in module is not inside an OFX bundle";

// "<program>: <what> \n\nTessaran installation path: <executable> \n\n"
std::string companion_message(const char* program, const std::string& what, const std::string& executable) {
  return std::string(program) + ": " + what + " \n\n" + "Tessaran installation path: " + executable + " \n\n";
}

std::string errno_text(int error) { return std::strerror(error); }

// Why the launcher refused the program file, in words a user can act on.
std::string unusable_program(const std::string& executable) {
  struct stat info {};
  if (::stat(executable.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return "the program is not installed (looked for " + executable + ")";
  }
  return "the program " + executable + " cannot be read";
}

}  // namespace

std::string companion_program_path(const std::string& installation_path, const std::string& program) {
  const std::string relative = "Contents/apps/" + program;
  return installation_path.empty() ? relative : installation_path + "/" + relative;
}

const std::string& temporary_folder() { return *g_temporary_folder; }

expected<std::string> create_preset_file(const std::string& folder, const std::string& container,
                                         const std::string& text) {
  const std::string suffix = kPresetExtension;
  std::string name = folder + container + "_" + std::to_string(std::time(nullptr)) + "_XXXXXX" + suffix;
  // mkostemps: a name nobody holds yet, created with O_EXCL (a link planted at the name is not
  // followed, it makes the name taken) and mode 0600.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    return unexpected(Error(error_code::kFailed, "cannot create a preset file in " + folder + ": " + errno_text(errno)));
  }
  const auto fail = [&](int error) {
    ::unlink(name.c_str());
    return unexpected(Error(error_code::kFailed, "cannot write the preset file " + name + ": " + errno_text(error)));
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(error);
    }
    done += static_cast<std::size_t>(written);
  }
  // A failed close can be the delayed report of a failed write (network folders, quotas).
  if (::close(fd) != 0) return fail(errno);
  return name;
}

void on_lut_generator_done(const std::string& preset_path, int, int) { ::unlink(preset_path.c_str()); }

void on_profile_fetcher_done(int, int) {
  camera_profile_cache_instance().clear();
  film_profile_cache_instance().clear();
  log_info(" **** ProfileFetcher ended: camera and film profile caches cleared");
}

void run_lut_generator(const CompanionSetup& setup, const State& state, const std::string& gpu_lib_path) {
  const std::string executable = companion_program_path(setup.installation_path, kLutGeneratorProgram);
  const auto tell = [&](const std::string& what) { setup.report(companion_message("LUT Generator", what, executable)); };
  if (setup.installation_path.empty()) {
    tell(kOutsideBundle);
    return;
  }
  platform::Launcher launcher;
  if (launcher.set_executable(executable)) {
    tell(unusable_program(executable));
    return;
  }
  if (!setup.user) {
    tell("user container error");
    return;
  }
  if (const Error error = make_directories(setup.temporary_folder)) tell(error.message());

  // Profiles are resolved on the copy that is written; the result of that is only logged.
  const expected<std::string> text = state_json_text(state, platform::profile_resolver(setup.user));
  if (!text) {
    tell("cannot write the preset file: " + text.error().message());
    return;
  }
  const expected<std::string> preset = create_preset_file(setup.temporary_folder, setup.user->container_name(), *text);
  if (!preset) {
    tell(preset.error().message());
    return;
  }

  launcher.set_arguments({"-c", setup.user->container_name(), "--title", "Tessaran LUT Generator", "--gpu-lib-path",
                          gpu_lib_path, "--installation-path", setup.installation_path, "--profile-state-file",
                          *preset, "--scale-mode-off"});
  const std::string path = *preset;
  launcher.set_completion_handler([path](int pid, int status) { on_lut_generator_done(path, pid, status); });
  // Qt programs scale themselves on high-density screens; the generator's window is laid out for
  // scale 1. The host keeps its own setting.
  launcher.set_environment("QT_SCALE_FACTOR", "1");
  // How the generator ended is its own business (a closed window, a cancelled export); only a
  // program that could not be started is reported. The launcher logs the rest.
  const Error launched = launcher.launch();
  if (launched.value() == error_code::kProcessStart) tell(launched.message());
}

void run_profile_fetcher(const CompanionSetup& setup, const std::string& title, std::uint32_t feature_mask) {
  const std::string executable = companion_program_path(setup.installation_path, kProfileFetcherProgram);
  const auto tell = [&](const std::string& what) { setup.report(companion_message("Profile fetcher", what, executable)); };
  try {
    if (setup.installation_path.empty()) {
      tell(kOutsideBundle);
      return;
    }
    platform::Launcher launcher;
    if (launcher.set_executable(executable)) {
      tell(unusable_program(executable));
      return;
    }
    if (!setup.user) return;
    std::vector<std::string> arguments = {"--container", setup.user->container_name(), "--title", title,
                                          "--scale-mode-off"};
    // Set at all, even empty: the fetcher then offers the published profiles only.
    if (std::getenv("TESSARAN_TEST_MODE_PROFILES")) arguments.push_back("--published-mode");
    if ((feature_mask & kPrintMediaBit) == 0) arguments.push_back("--disable-print-media");
    launcher.set_arguments(arguments);
    launcher.set_completion_handler(on_profile_fetcher_done);
    launcher.set_environment("QT_SCALE_FACTOR", "1");
    const Error launched = launcher.launch();
    if (launched.value() == error_code::kProcessStart) tell(launched.message());
  } catch (const std::exception& e) {
    setup.report(std::string("Profile fetcher: ") + e.what());
  } catch (...) {
    setup.report("Profile fetcher: unknown error");
  }
}

// ---------------------------------------------------------------- the instance's buttons

namespace {

CompanionSetup setup_for(Interaction& instance) {
  return CompanionSetup{get_installation_path(), temporary_folder(), instance.user(),
                        [&instance](const std::string& text) {
                          OFX::Log::error(true, "%s", text.c_str());
                          instance.sendMessage(OFX::Message::eMessageError, text, text);
                        }};
}

}  // namespace

void Interaction::open_lut_generator(double time) {
  // The parameters as they are now: an export setting changed just before the button (they do
  // not trigger a render) must reach the preset.
  run_lut_generator(setup_for(*this), current_state(time), get_lib_path());
}

void Interaction::open_profile_fetcher() { run_profile_fetcher(setup_for(*this), label_, feature_mask_); }

}  // namespace tessaran::ofx
