// Slot interrupts of the simulated controller. Per slot: a trigger type, a
// routine, a priority and an enable. A module raises its slot's interrupt and
// the routine runs on that slot's own service thread, as on the controller,
// while the application's threads go on: one call at a time per slot, and the
// interrupt is not taken again until the routine has returned.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "varn/sim/export.h"

namespace varn::sim {

class VARN_SIM_API InterruptService : public std::enable_shared_from_this<InterruptService> {
 public:
  using Routine = void (*)(int slot);
  // Values as the SDK's QOR_TRIGGER_LEVEL and QOR_TRIGGER_EDGE.
  enum class Trigger : int { Level = 0, Edge = 1 };
  static constexpr int kSlots = 8;  // slot numbers 0 to 7

  struct SlotState {
    Trigger trigger = Trigger::Edge;
    int priority = 0;
    bool enabled = false;
    bool hasRoutine = false;
    bool lineActive = false;
    uint64_t served = 0;  // routine calls so far
  };

  // Create with std::make_shared: the service threads keep the service alive.
  InterruptService() = default;
  ~InterruptService();
  InterruptService(const InterruptService&) = delete;
  InterruptService& operator=(const InterruptService&) = delete;

  // Set-up, as the SDK's slot-interrupt calls. Slot numbers outside 0 to 7
  // are ignored (callers check them against the controller first).
  void setTrigger(int slot, Trigger trigger);
  // Null removes the routine; an enabled slot without one runs nothing.
  void setRoutine(int slot, Routine routine);
  // Kept and reported; the service threads all run at the process's priority.
  void setPriority(int slot, int priority);
  // Enabling starts the slot's service thread the first time.
  void setEnabled(int slot, bool enabled);

  // Module side. raise: one activation of the line (an edge); while the slot
  // is disabled it is lost, as the controller masks it. setLine: the line's
  // level; with edge trigger a rise counts as one activation, with level
  // trigger the routine runs again after each return while the line is active.
  void raise(int slot);
  void setLine(int slot, bool active);

  SlotState state(int slot) const;
  // Waits until the slot's routine has run count times in all; false on
  // time-out.
  bool waitServed(int slot, uint64_t count, std::chrono::milliseconds timeout) const;
  // True on a service thread (inside a routine).
  static bool onServiceThread();

  // Stops the service threads after their current routine (the owning
  // controller calls it when it goes). Later activations are ignored.
  void shutdown();

 private:
  struct Slot {
    SlotState state;
    Routine routine = nullptr;
    bool pending = false;
    std::thread thread;
  };
  bool validSlot(int slot) const { return slot >= 0 && slot < kSlots; }
  bool readyLocked(const Slot& slot) const;
  void serve(int slot);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::array<Slot, kSlots> slots_;
  bool stopping_ = false;
};

// A module's end of its slot's interrupt line; empty (does nothing) until the
// module is installed in a slot.
class InterruptLine {
 public:
  InterruptLine() = default;
  InterruptLine(std::weak_ptr<InterruptService> service, int slot)
      : service_(std::move(service)), slot_(slot) {}

  void raise() const;
  void set(bool active) const;
  int slot() const { return slot_; }

 private:
  std::weak_ptr<InterruptService> service_;
  int slot_ = -1;
};

}  // namespace varn::sim
