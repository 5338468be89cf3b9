// A stand-in companion program for the launcher tests. It records what it was started with
// into the file named by TESSARAN_STUB_RECORD, as NUL-separated pairs of a tag and a value:
// PID, every ARG (argv[0] first), every ENV entry, every open descriptor FD, and the SigBlk
// and SigIgn lines of /proc/self/status. With TESSARAN_STUB_KEEP_FILE_ARG=<option> it also keeps
// the file named by the argument after <option>: its bytes go to the record's path + ".file",
// and FILE_MODE (permission bits, octal) and FILE_TYPE ("regular", "symlink" or "other", as
// lstat sees it) are recorded. Then it optionally sleeps (TESSARAN_STUB_SLEEP_MS), raises a
// signal (TESSARAN_STUB_SIGNAL) or exits with a status (TESSARAN_STUB_EXIT).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int env_int(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // Descriptors first, before this program opens anything of its own.
  std::vector<std::string> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == std::to_string(own)) continue;
      fds.push_back(name);
    }
    ::closedir(dir);
  }

  if (const char* path = std::getenv("TESSARAN_STUB_RECORD")) {
    std::string record;
    const auto add = [&](const std::string& tag, const std::string& value) {
      record += tag;
      record.push_back('\0');
      record += value;
      record.push_back('\0');
    };
    add("PID", std::to_string(::getpid()));
    for (int i = 0; i < argc; ++i) add("ARG", argv[i]);
    for (char** entry = environ; *entry; ++entry) add("ENV", *entry);
    for (const auto& fd : fds) add("FD", fd);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) add("STATUS", line);
    }
    if (const char* option = std::getenv("TESSARAN_STUB_KEEP_FILE_ARG")) {
      for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != option) continue;
        struct stat info {};
        if (::lstat(argv[i + 1], &info) == 0) {
          char mode[16];
          std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
          add("FILE_MODE", mode);
          add("FILE_TYPE", S_ISREG(info.st_mode) ? "regular" : S_ISLNK(info.st_mode) ? "symlink" : "other");
        }
        std::ifstream in(argv[i + 1], std::ios::binary);
        std::ofstream kept(std::string(path) + ".file", std::ios::binary | std::ios::trunc);
        kept << in.rdbuf();
      }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << record;
  }

  if (const int ms = env_int("TESSARAN_STUB_SLEEP_MS", 0); ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  if (const int sig = env_int("TESSARAN_STUB_SIGNAL", 0); sig > 0) ::raise(sig);
  return env_int("TESSARAN_STUB_EXIT", 0);
}
