/*
 * Supplies a millisecond tick from the steady clock, cut to 32 bits so it wraps about every 49.7
 * days, and a sleep that only yields when asked for zero.
 */
#include "varn/controller/machine_time.h"

#include <chrono>
#include <thread>

namespace varn::controller {

uint32_t machineTickMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());  // wraps
}

void machineSleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace varn::controller
