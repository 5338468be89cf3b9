#pragma once
// The OFX support library's own log, apart from the plug-in log: the render action, the image
// processor and the effect contexts write here. File: OFX_PLUGIN_LOGFILE when set, else
// "ofxTestLog.txt" in the temporary folder, opened as the plug-in log is (open_private_append:
// no link followed, a private new file, nobody else's file). Each line:
//   [2026-12-14.09:45:24] INFO: message
//   [2026-12-14.09:45:24] ERROR : message
#include <string>

namespace OFX::Log {

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
void warning(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The path the log writes to (resolved on first use).
std::string fileName();

}  // namespace OFX::Log
