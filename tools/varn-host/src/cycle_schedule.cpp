#include "varn/host/cycle_schedule.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace varn::host {

CycleSchedule::CycleSchedule(std::chrono::milliseconds interval, CycleClock::time_point firstStart)
    : interval_(interval), base_(firstStart), next_(firstStart) {}

std::optional<CycleClock::duration> CycleSchedule::cycleEnded(CycleClock::time_point end) {
  if (interval_ == CycleClock::duration::zero()) {
    next_ = end;
    return std::nullopt;
  }
  const CycleClock::time_point due = base_ + periods_ * interval_;
  if (end <= due) {
    next_ = due;
    ++periods_;
    return std::nullopt;
  }
  // The next cycle starts now, and the schedule counts from its start.
  next_ = end;
  base_ = end;
  periods_ = 1;
  return end - due;
}

StopSignal::StopSignal() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
}

StopSignal::~StopSignal() {
  close(pipe_[0]);
  close(pipe_[1]);
}

void StopSignal::request() noexcept {
  const int savedErrno = errno;  // a signal handler must leave errno as it found it
  requests_.fetch_add(1);
  const char byte = 1;
  // A full pipe already wakes the wait.
  [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
  errno = savedErrno;
}

void StopSignal::drain() const {
  char bytes[64];
  while (read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
}

bool StopSignal::waitUntil(CycleClock::time_point due) const {
  while (!requested()) {
    const auto left = due - CycleClock::now();
    if (left <= CycleClock::duration::zero()) return false;
    // Rounded up, so that the wait never ends before the due time.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd wake{pipe_[0], POLLIN, 0};
    poll(&wake, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
  }
  return true;
}

}  // namespace varn::host
