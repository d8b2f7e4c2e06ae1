/*
 * Runs interrupt routines on one worker thread per slot, started the first time that slot is
 * enabled. All slot state is guarded by mutex_. Every change notifies changed_, which both the
 * workers and waitServed wait on. A slot is ready when it is enabled, has a routine, and is either
 * pending or a level-triggered line held active. The worker clears pending and runs the routine
 * without the lock, then counts it as served. InterruptLine holds only a weak reference, so
 * raising or setting a line after the service is gone does nothing.
 */
#include "varn/sim/controller/interrupts.h"

namespace varn::sim {
namespace {
// Set only in threads that run serve, so onServiceThread answers for the calling thread alone.
thread_local bool tOnServiceThread = false;
}

InterruptService::~InterruptService() {
  shutdown();
}

void InterruptService::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock before notifying, so no waiting worker misses it. raise and
    // setEnabled also refuse new work from here on.
    stopping_ = true;
  }
  changed_.notify_all();
  for (Slot& slot : slots_) {
    if (!slot.thread.joinable()) continue;
    // A routine may drop the last reference to the controller: its own thread
    // cannot join itself, and ends on its own after the routine.
    if (slot.thread.get_id() == std::this_thread::get_id()) {
      slot.thread.detach();
    } else {
      slot.thread.join();
    }
  }
}

bool InterruptService::readyLocked(const Slot& slot) const {
  if (!slot.state.enabled || slot.routine == nullptr) return false;
  // A level-triggered slot stays ready while its line is active, so its routine runs again after
  // each return until the line drops. An edge-triggered slot needs pending.
  return slot.pending || (slot.state.trigger == Trigger::Level && slot.state.lineActive);
}

void InterruptService::setTrigger(int slot, Trigger trigger) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  slots_[static_cast<size_t>(slot)].state.trigger = trigger;
  changed_.notify_all();
}

void InterruptService::setRoutine(int slot, Routine routine) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  Slot& entry = slots_[static_cast<size_t>(slot)];
  entry.routine = routine;
  entry.state.hasRoutine = routine != nullptr;
  changed_.notify_all();
}

void InterruptService::setPriority(int slot, int priority) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  // No notify here, since readiness does not depend on priority.
  slots_[static_cast<size_t>(slot)].state.priority = priority;
}

void InterruptService::setEnabled(int slot, bool enabled) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  Slot& entry = slots_[static_cast<size_t>(slot)];
  entry.state.enabled = enabled;
  // Disabling drops a pending request, so re-enabling later does not run a stale raise.
  if (!enabled) entry.pending = false;
  if (enabled && !entry.thread.joinable()) {
    // The worker holds a shared_from_this reference, which keeps the service alive while it runs.
    // The service must therefore already be owned by a shared_ptr when a slot is first enabled.
    entry.thread = std::thread([self = shared_from_this(), slot] { self->serve(slot); });
  }
  changed_.notify_all();
}

void InterruptService::raise(int slot) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  Slot& entry = slots_[static_cast<size_t>(slot)];
  if (!entry.state.enabled || stopping_) return;
  entry.pending = true;
  changed_.notify_all();
}

void InterruptService::setLine(int slot, bool active) {
  if (!validSlot(slot)) return;
  std::lock_guard lock(mutex_);
  Slot& entry = slots_[static_cast<size_t>(slot)];
  // Only a low-to-high change latches pending, and only on an enabled edge-triggered slot.
  // Level-triggered slots read lineActive directly in readyLocked.
  const bool rising = active && !entry.state.lineActive;
  entry.state.lineActive = active;
  if (rising && entry.state.enabled && entry.state.trigger == Trigger::Edge) entry.pending = true;
  changed_.notify_all();
}

InterruptService::SlotState InterruptService::state(int slot) const {
  if (!validSlot(slot)) return {};
  std::lock_guard lock(mutex_);
  return slots_[static_cast<size_t>(slot)].state;
}

bool InterruptService::waitServed(int slot, uint64_t count,
                                  std::chrono::milliseconds timeout) const {
  if (!validSlot(slot)) return false;
  std::unique_lock lock(mutex_);
  // served is cumulative: after 2 routines, waiting for 3 waits for one more run. The result is
  // false on timeout or for an invalid slot.
  return changed_.wait_for(lock, timeout,
                           [&] { return slots_[static_cast<size_t>(slot)].state.served >= count; });
}

bool InterruptService::onServiceThread() {
  return tOnServiceThread;
}

void InterruptService::serve(int slot) {
  tOnServiceThread = true;
  Slot& entry = slots_[static_cast<size_t>(slot)];
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || readyLocked(entry); });
    if (stopping_) return;
    entry.pending = false;
    // The routine is copied before unlocking, so a setRoutine during the call does not change the
    // call in progress.
    const Routine routine = entry.routine;
    lock.unlock();
    // Running unlocked lets the routine call raise, setLine or the setters without blocking on
    // mutex_.
    routine(slot);
    lock.lock();
    // served rises only after the routine returns, so waitServed reports completed runs, not
    // started ones.
    ++entry.state.served;
    changed_.notify_all();
  }
}

void InterruptLine::raise() const {
  if (auto service = service_.lock()) service->raise(slot_);
}

void InterruptLine::set(bool active) const {
  if (auto service = service_.lock()) service->setLine(slot_, active);
}

}  // namespace varn::sim
