/*
 * Reads the whole file at log_path() into a string; a file that cannot be opened yields an empty
 * one.
 */
#include "support/Log.h"

#include <fstream>
#include <sstream>

#include "common/Log.h"

namespace tessaran::test {

std::string plugin_log_text() {
  std::ifstream in(log_path());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tessaran::test
