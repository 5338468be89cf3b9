#pragma once
// Starts a companion program of the installation, waits until it has ended and reports
// through a completion handler. Synchronous: the calling thread is blocked meanwhile.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"

namespace tessaran::platform {

class LauncherProtocol {
 public:
  // (process id, status): (pid, 0) once a started program has ended, (-1, -1) when it could
  // not be started.
  using CompletionHandler = std::function<void(int, int)>;

  virtual ~LauncherProtocol() = default;

  // 602 with an empty message when the file is missing or not readable; the stored
  // executable is then left as it was.
  virtual Error set_executable(const std::string& path) = 0;
  // Each argument reaches the program as one element of its argv, byte for byte.
  virtual void set_arguments(const std::vector<std::string>& arguments) = 0;
  // Sets a variable in the program's environment only; the host process keeps its own.
  virtual void set_environment(const std::string& name, const std::string& value) = 0;
  // 0 when the program ran and exited with status 0; 500 when it could not be started;
  // 400 when it exited with another status or was ended by a signal.
  virtual Error launch() = 0;
  virtual void set_completion_handler(const CompletionHandler& handler) = 0;
};

namespace posix {

class Launcher : public LauncherProtocol {
 public:
  Error set_executable(const std::string& path) override;
  void set_arguments(const std::vector<std::string>& arguments) override;
  void set_environment(const std::string& name, const std::string& value) override;
  Error launch() override;
  void set_completion_handler(const CompletionHandler& handler) override;

  // The program and its arguments as one line, each argument quoted: for messages only.
  std::string command_line() const;

 private:
  Error finish(int pid, int status, Error result);

  std::string executable_;
  std::vector<std::string> arguments_;
  std::vector<std::pair<std::string, std::string>> environment_;
  CompletionHandler completion_handler_;
};

}  // namespace posix

namespace impl {
class Launcher : public posix::Launcher {};
}  // namespace impl

class Launcher : public LauncherProtocol {
 public:
  Launcher();
  ~Launcher() override;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  Launcher(Launcher&&) noexcept;
  Launcher& operator=(Launcher&&) noexcept;

  Error set_executable(const std::string& path) override;
  void set_arguments(const std::vector<std::string>& arguments) override;
  void set_environment(const std::string& name, const std::string& value) override;
  Error launch() override;
  void set_completion_handler(const CompletionHandler& handler) override;

 private:
  std::unique_ptr<LauncherProtocol> impl_;
};

}  // namespace tessaran::platform
