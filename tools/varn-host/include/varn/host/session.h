// One host session: opens the driver with the host file's settings, runs
// cycles (writes, then every read group) and closes, the way a SCADA runtime
// drives its I/O driver.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "varn/host/cycle_stats.h"

#include "varn/host/driver.h"
#include "varn/host/host_file.h"

namespace varn::host {

struct WriteOutcome {
  const WriteConfig* write;
  CallResult result;
};

struct GroupOutcome {
  const GroupConfig* group;
  GroupResult result;
};

// How long a cycle took, and the run's statistics with it counted.
struct CycleTiming {
  std::chrono::microseconds duration{0};
  // The cycle overran: it ended this long after the next cycle was due.
  std::optional<std::chrono::microseconds> late;
  CycleSummary stats;
};

struct CycleReport {
  int cycle = 0;  // 1 for the first
  std::vector<WriteOutcome> writes;
  std::vector<GroupOutcome> groups;
  std::optional<CycleTiming> timing;  // filled by the host's cycle loop
};

class Session {
 public:
  // The file must have passed checkHostFile for this driver; both must outlive
  // the session.
  Session(Driver& driver, const HostFile& file);

  OpenResult open();
  // The first cycle does the "start" writes, every cycle the "cycle" writes;
  // then each group is read in file order.
  CycleReport runCycle();
  int32_t close();

  int cyclesRun() const { return cycles_; }

 private:
  Driver& driver_;
  const HostFile& file_;
  // Per group: its header's reals come from a single-precision store.
  std::vector<bool> singleReals_;
  int cycles_ = 0;
};

// Text of a status code: the driver's own (udrv_status.h), else the SDK's
// (qor_ErrorText), also for the 16-bit form a module library reports.
std::string statusText(int32_t status);
// "0x14001" for SDK-sized codes, decimal for small ones.
std::string statusCode(int32_t status);

}  // namespace varn::host
