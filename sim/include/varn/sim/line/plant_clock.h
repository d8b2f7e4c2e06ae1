// The plant's clock: simulated time since the plant started. A served plant
// runs it from the machine's steady clock; a test holds it and moves it
// itself, so that a behaviour's value at a known time can be checked. Every
// input behaviour of the plant is a function of this time alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "varn/sim/export.h"

namespace varn::sim {

using PlantTime = std::chrono::nanoseconds;

class VARN_SIM_API PlantClock {
 public:
  // Starts at 0 now and runs with the steady clock.
  PlantClock();

  PlantTime now() const;
  // Stops running and stays at t until moved again.
  void hold(PlantTime t);
  // Moves the clock on by d and holds it there.
  void advance(PlantTime d);
  bool held() const { return held_.load(std::memory_order_acquire); }

 private:
  const std::chrono::steady_clock::time_point start_;
  std::atomic<int64_t> heldAt_{0};
  std::atomic<bool> held_{false};
};

}  // namespace varn::sim
