#pragma once
// Texture-memory warnings to the host are throttled process-wide: one time stamp shared by
// every instance and render thread.
#include <ctime>

namespace tessaran::ofx {

inline constexpr std::time_t kMemoryWarningSeconds = 6;

// True, and `now` becomes the stamp, when at least kMemoryWarningSeconds whole seconds lie
// between the last warning and `now`; only then is the warning shown.
bool claim_memory_warning(std::time_t now);

}  // namespace tessaran::ofx
