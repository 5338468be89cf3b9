#pragma once
// The plug-in's log as a suite sees it: ctest points TESSARAN_LOGFILE at the suite's own file.
#include <string>

namespace tessaran::test {

// Everything the plug-in has logged so far in this suite's log file ("" when there is none).
std::string plugin_log_text();

}  // namespace tessaran::test
