// The libraries' time base: a busy wait timed by the steady clock, so that a
// microsecond wait holds the caller that long on any processor, without a
// timer service or a sleep that could oversleep by a scheduler tick.
#include <chrono>

#include "board.h"

namespace varn::boards {

void waitMicroseconds(unsigned microseconds) {
  if (microseconds == 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(microseconds);
  while (Clock::now() < until) {
  }
}

}  // namespace varn::boards
