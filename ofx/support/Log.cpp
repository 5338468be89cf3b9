#include "ofx/support/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "common/Environment.h"

namespace OFX::Log {
namespace {

// Each line is flushed as written, so the file needs no closing.
struct LogFile {
  std::mutex mutex;
  std::string path;
  std::FILE* file = nullptr;

  LogFile() {
    path = tessaran::get_env("OFX_PLUGIN_LOGFILE");
    if (path.empty()) path = tessaran::temp_directory() + "/ofxTestLog.txt";
  }
};

LogFile& log_file() {
  // Never destroyed: hosts unload plug-ins (and the unload action logs) after this module's
  // static destructors would have run.
  static LogFile& instance = *new LogFile;
  return instance;
}

std::string time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // "%Y-%m-%d.%X" with %X in the classic locale.
  std::strftime(text, sizeof(text), "%Y-%m-%d.%H:%M:%S", &local);
  return text;
}

void write_line(const char* level, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0) return;
  std::vector<char> message(static_cast<size_t>(size) + 1);
  std::vsnprintf(message.data(), message.size(), format, args);

  LogFile& log = log_file();
  std::lock_guard lock(log.mutex);
  // The temporary folder is shared: the file is opened as the plug-in log is, so a link or a
  // file that somebody else put at the name gets no line.
  if (!log.file) log.file = tessaran::open_private_append(log.path);
  if (!log.file) return;
  std::fprintf(log.file, "[%s] %s%s\n", time_text().c_str(), level, message.data());
  std::fflush(log.file);
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line("INFO: ", format, args);
  va_end(args);
}

void error(bool condition, const char* format, ...) {
  if (!condition) return;
  va_list args;
  va_start(args, format);
  write_line("ERROR : ", format, args);
  va_end(args);
}

void warning(bool condition, const char* format, ...) {
  if (!condition) return;
  va_list args;
  va_start(args, format);
  write_line("WARNING : ", format, args);
  va_end(args);
}

std::string fileName() { return log_file().path; }

}  // namespace OFX::Log
