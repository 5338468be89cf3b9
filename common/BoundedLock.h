#pragma once
// Taking a mutex with a bounded wait. std::timed_mutex would serve, but libstdc++ waits in
// pthread_mutex_clocklock, which ThreadSanitizer (GCC 12) does not intercept: it then takes every
// unlock for the unlock of an unlocked mutex. Polling try_lock keeps a plain std::mutex.
#include <chrono>
#include <mutex>
#include <thread>

namespace tessaran {

// Locks the mutex of `lock` (made with std::defer_lock), waiting at most `wait`; false when it
// stayed taken all that time.
inline bool lock_within(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace tessaran
