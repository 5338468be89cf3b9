/*
 * Compare-and-swap loop: a failed exchange reloads `last`, so among racing threads only one claims
 * each window.
 */
#include "ofx/MemoryWarning.h"

#include <atomic>

namespace tessaran::ofx {

namespace {
std::atomic<std::time_t> g_last_memory_warning{0};
}  // namespace

bool claim_memory_warning(std::time_t now) {
  std::time_t last = g_last_memory_warning.load();
  while (now - last >= kMemoryWarningSeconds) {
    if (g_last_memory_warning.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

}  // namespace tessaran::ofx
