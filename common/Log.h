#pragma once
// The plug-in log: one plain-text file per process, one flushed line per call.
//   [2026-12-14 09:45:24 UTC] INFO: message
//   [2026-12-14 09:45:24 UTC] ERROR : message
#include <cstdio>
#include <ctime>
#include <string>

namespace tessaran {

void log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The open log stream, opened on first use; null when the file cannot be opened (the next
// call tries again).
std::FILE* log_file();

// The path rule: TESSARAN_LOGFILE when set, else the temporary folder + "/TessaranPluginLog.txt".
// Evaluated once at load for the process-wide log path; callable again for tests.
std::string log_file_path();

// The process-wide log path fixed at load.
const std::string& log_path();

// The time text of a line: "%Y-%m-%d %H:%M:%S %Z" in the classic locale, local time.
std::string format_log_time(std::time_t time);

}  // namespace tessaran
