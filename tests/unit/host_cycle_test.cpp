// The host's cycle schedule on a clock the test sets (due times from each
// cycle's start, an overrun re-based without a burst), the stop that wakes
// its wait, and the cycle-time statistics on known samples.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "varn/host/cycle_schedule.h"
#include "varn/host/cycle_stats.h"

namespace varn::host {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const CycleClock::time_point kT0 = CycleClock::time_point(std::chrono::hours(1));

CycleClock::time_point at(int ms) {
  return kT0 + milliseconds(ms);
}

// One cycle: it starts when the schedule said (or, with startDelayMs, that
// much later, as a loaded machine wakes late), takes durationMs, and then
// the schedule gives its verdict.
struct Step {
  int startDelayMs;
  int durationMs;
  std::optional<int> lateMs;  // the overrun reported
  int nextDueMs;              // when the next cycle is to start
};

struct Schedule {
  const char* name;
  int intervalMs;
  std::vector<Step> steps;
};

class CycleScheduleTest : public ::testing::TestWithParam<Schedule> {};

TEST_P(CycleScheduleTest, DueTimesAndOverruns) {
  const Schedule& c = GetParam();
  CycleSchedule schedule(milliseconds(c.intervalMs), kT0);
  EXPECT_EQ(schedule.nextDue(), kT0) << "the first cycle starts at once";
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    const auto start = schedule.nextDue() + milliseconds(step.startDelayMs);
    const auto late = schedule.cycleEnded(start + milliseconds(step.durationMs));
    if (step.lateMs) {
      ASSERT_TRUE(late) << "cycle " << i + 1 << " overran";
      EXPECT_EQ(*late, milliseconds(*step.lateMs)) << "cycle " << i + 1;
    } else {
      EXPECT_FALSE(late) << "cycle " << i + 1 << " ended in time";
    }
    EXPECT_EQ(schedule.nextDue(), at(step.nextDueMs)) << "after cycle " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleScheduleTest,
    ::testing::Values(
        // The period does not stretch by the time a cycle takes, nor by a late wake.
        Schedule{"DueFromEachStart",
                 100,
                 {{0, 30, {}, 100}, {0, 70, {}, 200}, {20, 50, {}, 300}, {0, 99, {}, 400}}},
        // Ending exactly when the next cycle is due is in time.
        Schedule{"EndingOnTheDueTimeIsInTime", 100, {{0, 100, {}, 100}, {0, 100, {}, 200}}},
        // An overrun starts the next cycle at once and counts from it: no
        // burst of cycles at 300, 400 to catch up with the old schedule.
        Schedule{"OverrunRebasesWithoutBurst",
                 100,
                 {{0, 10, {}, 100}, {0, 250, 150, 350}, {0, 10, {}, 450}, {0, 10, {}, 550}}},
        // Overrun after overrun: each next cycle starts at once.
        Schedule{"OverrunsInARow", 100, {{0, 130, 30, 130}, {0, 120, 20, 250}, {0, 5, {}, 350}}},
        // 0: back to back, never an overrun however long a cycle takes.
        Schedule{"BackToBack", 0, {{0, 30, {}, 30}, {0, 500, {}, 530}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StopSignal, WakesTheWaitAtOnce) {
  StopSignal stop;
  EXPECT_FALSE(stop.waitUntil(CycleClock::now() - milliseconds(1))) << "a past due time: no wait";

  // A stop requested while the wait is under way ends it, long before its
  // due time (the test would hang otherwise).
  bool woken = false;
  std::thread waiter([&] { woken = stop.waitUntil(CycleClock::now() + std::chrono::hours(1)); });
  stop.request();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(stop.waitUntil(CycleClock::now() + std::chrono::hours(1))) << "and stays requested";

  stop.request();
  EXPECT_EQ(stop.requests(), 2) << "a second request is counted";
  stop.drain();
  EXPECT_TRUE(stop.requested()) << "draining the pipe keeps the request";
}

TEST(CycleStats, KnownSamples) {
  CycleStats stats;
  EXPECT_EQ(stats.median(), microseconds(0)) << "nothing yet";
  // 1 ms to 100 ms, shuffled: the median is the 50th, p99 the 99th.
  for (int i = 0; i < 100; ++i) stats.add(milliseconds(1 + (i * 37) % 100));
  stats.addOverrun();
  stats.addOverrun();
  const CycleSummary summary = stats.summary();
  EXPECT_EQ(summary.cycles, 100u);
  EXPECT_EQ(summary.overruns, 2u);
  EXPECT_EQ(summary.max, milliseconds(100)) << "the maximum is exact";
  // A percentile is the least value of its bucket: at most 1/64 below.
  const auto near = [](microseconds value, microseconds expected) {
    return value <= expected && value.count() >= expected.count() - expected.count() / 64;
  };
  EXPECT_PRED2(near, summary.median, milliseconds(50));
  EXPECT_PRED2(near, summary.p99, milliseconds(99));
  EXPECT_EQ(stats.percentile(1.0), milliseconds(100));
  EXPECT_EQ(stats.percentile(0.0), milliseconds(1)) << "at least the least seen";
}

TEST(CycleStats, ExactBelow64MicrosecondsAndBoundedAbove) {
  CycleStats small;
  for (int us = 1; us <= 63; ++us) small.add(microseconds(us));
  EXPECT_EQ(small.median(), microseconds(32));
  EXPECT_EQ(small.percentile(0.99), microseconds(63));

  // Past the histogram's range a duration lands in its last bucket, and
  // the percentiles stay within what was seen.
  CycleStats huge;
  huge.add(milliseconds(5));
  huge.add(std::chrono::hours(24 * 365 * 100));
  EXPECT_EQ(huge.median(), milliseconds(5));
  EXPECT_EQ(huge.percentile(1.0), std::chrono::hours(24 * 365 * 100));
  EXPECT_EQ(huge.max(), std::chrono::hours(24 * 365 * 100));
}

}  // namespace
}  // namespace varn::host
