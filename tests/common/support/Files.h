#pragma once
// Small file helpers shared by the core-library tests.
#include <cstdlib>
#include <optional>
#include <string>

namespace tessaran::test {

// An empty folder of its own below the temporary folder (TMPDIR), for one test.
std::string fresh_directory(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Sets (or, with nullopt, unsets) an environment variable of this process for the scope and
// restores the previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tessaran::test
