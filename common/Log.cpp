#include "common/Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

#include "common/Environment.h"

namespace tessaran {

namespace {

std::atomic<std::FILE*> g_log_stream{nullptr};
std::mutex g_open_mutex;

// Fixes the path at load; log_path() itself is a function-local static so that static
// initialisers of other files that log before this one runs still find a valid path.
const bool g_log_path_fixed = !log_path().empty();

// Never through a link planted at the log path, never into a file of somebody else.
std::FILE* open_log(const std::string& path) { return open_private_append(path); }

void write_line(const char* level, const char* format, va_list args) {
  std::FILE* stream = log_file();
  if (!stream) return;

  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) length = 0;

  // The whole line is built first and handed over in one write, so lines of threads that
  // log at the same moment never interleave.
  std::string line = "[" + format_log_time(std::time(nullptr)) + "] " + level;
  const std::size_t head = line.size();
  line.resize(head + static_cast<std::size_t>(length) + 1);
  std::vsnprintf(line.data() + head, static_cast<std::size_t>(length) + 1, format, args);
  line[head + static_cast<std::size_t>(length)] = '\n';

  // One write(2) per line on an O_APPEND descriptor: the kernel appends it as a whole, so
  // neither threads nor other processes sharing the file can split a line. The stream lock
  // keeps the order with anybody who writes through the stream itself.
  ::flockfile(stream);
  std::fflush(stream);
  const int fd = ::fileno(stream);
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::funlockfile(stream);
}

}  // namespace

std::string log_file_path() {
  std::string path = get_env("TESSARAN_LOGFILE");
  if (!path.empty()) return path;
  return temp_directory() + "/TessaranPluginLog.txt";
}

const std::string& log_path() {
  // Never destroyed: hosts unload the module (and its unload action logs) after this file's
  // static objects are gone, and a destroyed path opened a file of a garbage name.
  static const std::string& path = *new std::string(log_file_path());
  return path;
}

std::FILE* log_file() {
  std::FILE* stream = g_log_stream.load(std::memory_order_acquire);
  if (stream) return stream;
  std::lock_guard lock(g_open_mutex);
  stream = g_log_stream.load(std::memory_order_relaxed);
  if (!stream) {
    stream = open_log(log_path());
    g_log_stream.store(stream, std::memory_order_release);
  }
  return stream;
}

std::string format_log_time(std::time_t time) {
  std::tm fields{};
  if (!::localtime_r(&time, &fields)) return {};
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::put_time(&fields, "%Y-%m-%d %H:%M:%S %Z");
  return out.str();
}

void log_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line("INFO: ", format, args);
  va_end(args);
}

void log_error(bool condition, const char* format, ...) {
  if (!condition) return;
  va_list args;
  va_start(args, format);
  write_line("ERROR : ", format, args);
  va_end(args);
}

}  // namespace tessaran
