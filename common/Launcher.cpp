/*
 * Starts a companion program with posix_spawn and waits for it, turning the way it ended into an
 * Error. platform::Launcher forwards every call to the implementation object it owns through
 * impl_. That object gathers the settings: the executable, the arguments, the environment changes
 * and the completion handler. launch then builds argv and envp from them and spawns with a reset
 * signal state and only the standard descriptors. It blocks in waitpid until the program ends, and
 * hands the result to the completion handler on every path.
 */
#include "common/Launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Environment.h"
#include "common/Log.h"

// The process environment, which child_environment copies for the child.
extern char** environ;

namespace tessaran::platform {

namespace posix {

namespace {

// The host's environment with the launcher's changes applied, as "NAME=value" entries.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> entries;
  // An entry without '=' takes its whole text as the name.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // A change replaces every host entry of its name and is appended after the host's entries:
    // PATH=/bin plus a change of PATH to /opt gives one PATH=/opt at the end.
    for (const auto& change : changes) replaced = replaced || change.first == name;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into the buffers of texts, so texts must outlive the result and stay
// unchanged. The final null ends the list, as posix_spawn needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn attributes: the program starts with no signal blocked and every signal at its
// default action (a host that ignores SIGPIPE or SIGINT must not pass that on), and without
// the host's open descriptors beyond stdin, stdout and stderr.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Closes every descriptor from 3 up in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Error Launcher::set_executable(const std::string& path) {
  // Needs the file to be readable. A failure gives code 602 with an empty message, so message()
  // shows the category's text.
  if (check_file_access(path, 4)) return Error(error_code::kNotFound, std::string());
  executable_ = path;
  return Error();
}

void Launcher::set_arguments(const std::vector<std::string>& arguments) { arguments_ = arguments; }

void Launcher::set_environment(const std::string& name, const std::string& value) {
  // A second call for the same name overwrites the value in place and keeps its position.
  for (auto& change : environment_) {
    if (change.first == name) {
      change.second = value;
      return;
    }
  }
  environment_.emplace_back(name, value);
}

void Launcher::set_completion_handler(const CompletionHandler& handler) { completion_handler_ = handler; }

// Quotes each argument for messages only; posix_spawn gets the arguments unquoted.
std::string Launcher::command_line() const {
  std::string line = executable_;
  for (const auto& argument : arguments_) line += " \"" + argument + "\"";
  return line;
}

Error Launcher::finish(int pid, int status, Error result) {
  // The handler runs on every outcome; a failed spawn reports pid -1 and status -1.
  if (completion_handler_) completion_handler_(pid, status);
  return result;
}

Error Launcher::launch() {
  std::vector<std::string> argv_texts;
  argv_texts.reserve(arguments_.size() + 1);
  // argv[0] is the executable's path.
  argv_texts.push_back(executable_);
  argv_texts.insert(argv_texts.end(), arguments_.begin(), arguments_.end());
  std::vector<std::string> env_texts = child_environment(environment_);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  // Lives until launch returns, past the spawn that reads it.
  SpawnSetup setup;
  pid_t pid = -1;
  // An absolute path, never a search of PATH, and no shell in between.
  const int spawn_error = ::posix_spawn(&pid, executable_.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                        envp.data());
  if (spawn_error != 0) {
    log_error(true, "Launcher::launch cannot start %s: %s", executable_.c_str(), std::strerror(spawn_error));
    return finish(-1, -1,
                  Error(error_code::kProcessStart, make_error_message("CreateProcess failed for %s",
                                                                      command_line().c_str())));
  }

  int status = 0;
  pid_t waited;
  // Retries when a signal interrupts the wait.
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  Error result;
  if (waited < 0 && errno == ECHILD) {
    // The host ignores SIGCHLD, so the kernel reaped the program itself and its exit status
    // is gone. It did run to its end; there is no failure to report.
    log_info("Launcher::launch %s ended, its exit status is not available", executable_.c_str());
  } else if (waited < 0) {
    // Any other failure of the wait is reported with the system's text.
    result = Error(error_code::kFailed,
                   make_error_message("waiting for %s failed: %s", executable_.c_str(), std::strerror(errno)));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    // Exit status 0 leaves result at success.
    result = Error(error_code::kFailed,
                   make_error_message("%s exited with status %d", executable_.c_str(), WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    result = Error(error_code::kFailed,
                   make_error_message("%s was ended by signal %d (%s)", executable_.c_str(), WTERMSIG(status),
                                      ::strsignal(WTERMSIG(status))));
  }
  log_error(static_cast<bool>(result), "Launcher::launch %s", result.message().c_str());
  // The handler gets the pid and 0. The exit status reaches the caller only through the returned
  // Error.
  return finish(static_cast<int>(pid), 0, std::move(result));
}

}  // namespace posix

// Each public Launcher starts with its own implementation object.
Launcher::Launcher() : impl_(std::make_unique<impl::Launcher>()) {}
Launcher::~Launcher() = default;
Launcher::Launcher(Launcher&&) noexcept = default;
Launcher& Launcher::operator=(Launcher&&) noexcept = default;

Error Launcher::set_executable(const std::string& path) { return impl_->set_executable(path); }
void Launcher::set_arguments(const std::vector<std::string>& arguments) { impl_->set_arguments(arguments); }
void Launcher::set_environment(const std::string& name, const std::string& value) {
  impl_->set_environment(name, value);
}
Error Launcher::launch() { return impl_->launch(); }
void Launcher::set_completion_handler(const CompletionHandler& handler) { impl_->set_completion_handler(handler); }

}  // namespace tessaran::platform
