/*
 * Gives plant time as the steady-clock time since construction, until hold freezes it at a chosen
 * value. advance holds at the current time plus a step, so it also stops a clock that was running.
 */
#include "varn/sim/line/plant_clock.h"

namespace varn::sim {

PlantClock::PlantClock() : start_(std::chrono::steady_clock::now()) {}

PlantTime PlantClock::now() const {
  if (held_.load(std::memory_order_acquire)) return PlantTime(heldAt_.load());
  return std::chrono::duration_cast<PlantTime>(std::chrono::steady_clock::now() - start_);
}

void PlantClock::hold(PlantTime t) {
  heldAt_.store(t.count());
  held_.store(true, std::memory_order_release);
}

void PlantClock::advance(PlantTime d) {
  hold(now() + d);
}

}  // namespace varn::sim
