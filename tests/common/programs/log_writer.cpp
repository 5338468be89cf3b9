// Writes through the plug-in log from a fresh process, so that the tests can check how the
// log path is chosen at load and how the file is opened. Argument: number of lines.
#include <cstdlib>

#include "common/Log.h"

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int i = 0; i < lines; ++i) tessaran::log_info("writer line %d", i);
  tessaran::log_error(false, "never written");
  tessaran::log_error(true, "writer failure %s", "text");
  return 0;
}
