#pragma once
// Shared helpers of the OFX tests: the real bundle loaded once through the test host, the
// plug-in log, and running the ofxhost program.
#include <string>

#include "tools/ofxhost/Describe.h"
#include "tools/ofxhost/Host.h"

namespace tessaran::test {

// The plug-in bundle built by this tree, loaded once per test program.
ofxhost::Binary& bundle();
// A test module of this tree ("TessaranMaskedFeatures", ...), loaded once per name.
// A test module, loaded once per process in the mode of its first use.
ofxhost::Binary& test_bundle(const std::string& name, ofxhost::HostMode mode = ofxhost::HostMode::Common);
std::string test_bundle_path(const std::string& name);

std::string read_file(const std::string& path);
// The plug-in log and the support library's log of this test program.
std::string plugin_log();
std::string ofx_log();

// Runs ofxhost with `arguments` (and `environment` assignments before it); returns the exit
// status and fills `output` with what it printed on stdout.
int run_ofxhost(const std::string& arguments, std::string& output, const std::string& environment = {});

}  // namespace tessaran::test
