// When the host's cycles are due: every interval from the schedule's start,
// so that the time a cycle takes does not stretch the period. A cycle that
// ends after its successor was due is an overrun: the next cycle starts at
// once and the schedule counts afresh from there, so no burst of
// back-to-back cycles follows to catch up.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace varn::host {

using CycleClock = std::chrono::steady_clock;

class CycleSchedule {
 public:
  // The first cycle starts at firstStart. An interval of 0 runs the cycles
  // back to back and never overruns.
  CycleSchedule(std::chrono::milliseconds interval, CycleClock::time_point firstStart);

  // A cycle ended at end. Returns how late it ended after the next cycle's
  // due time when it overran, and then re-bases the schedule on end; nullopt
  // when it ended in time.
  std::optional<CycleClock::duration> cycleEnded(CycleClock::time_point end);

  // When the next cycle is to start.
  CycleClock::time_point nextDue() const { return next_; }

 private:
  CycleClock::duration interval_;
  CycleClock::time_point base_;  // start of the cycle the schedule counts from
  long long periods_ = 1;        // intervals from base_ to the next cycle's due time
  CycleClock::time_point next_;
};

// Lets a signal handler wake a wait at once: the handler writes a byte to a
// pipe that the wait polls beside its time-out.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Async-signal-safe.
  void request() noexcept;
  bool requested() const noexcept { return requests_.load() > 0; }
  // How many times a stop was requested.
  int requests() const noexcept { return requests_.load(); }
  // Readable once a stop is requested, until drained.
  int fd() const { return pipe_[0]; }
  void drain() const;

  // Sleeps until due, or returns at once when a stop is (or gets) requested.
  // True when woken by the stop.
  bool waitUntil(CycleClock::time_point due) const;

 private:
  int pipe_[2] = {-1, -1};
  std::atomic<int> requests_{0};  // lock-free, so a signal handler may count on it
};

}  // namespace varn::host
