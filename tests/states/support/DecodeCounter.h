#pragma once
#include <atomic>

namespace tessaran_test {
// Number of image decodes requested in this process.
extern std::atomic<int> decode_calls;
}  // namespace tessaran_test
