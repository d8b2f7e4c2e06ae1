// How a session's cycles are shown: a table redrawn in place on a terminal,
// JSON lines or CSV for programs. Every format prints a status and a real
// the same way: statusCode(), and the shortest text that reads back as the
// same value (the same float for a single-precision real, else the same
// double).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "varn/host/session.h"
#include "varn/host/table_layout.h"

namespace varn::host {

enum class OutputFormat { Table, Json, Csv };

std::optional<OutputFormat> outputFormatFromName(std::string_view name);

struct RunInfo {
  Build build = Build::X86;
  std::string driverPath;
  std::string version;
  std::string portName;    // remote-line port name, empty when none is opened
  std::string portDevice;  // the device the port leads to, empty when it leads to none
  int intervalMs = 0;
  // The line's name in a worker of a run with several lines: every JSON
  // event carries it, and each cycle ends with a "cycle_end" event that
  // holds the cycle's timing for the parent.
  std::string line;
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void opened(const RunInfo& info) = 0;
  // A cycle's writes and reads; with its timing, its overrun and the
  // statistics so far.
  virtual void cycle(const CycleReport& report) = 0;
  // The run's cycle-time statistics, once after its last cycle.
  virtual void finished(const CycleSummary&) {}
};

// The size of the terminal on fd; nullopt when fd is not a terminal.
std::optional<TerminalSize> terminalSizeOf(int fd);

struct TableOptions {
  // The terminal's size, asked every cycle (it may change). Null, or
  // nullopt: not known, and the table is appended instead of redrawn.
  std::function<std::optional<TerminalSize>()> terminalSize;
  // False: append every cycle's table (other output shares the terminal).
  bool redraw = true;
  // The clock that turns the pages of rows; null: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// How long a page of rows stays on the terminal before the next is shown.
inline constexpr std::chrono::seconds kPageHold{1};

std::unique_ptr<Reporter> makeReporter(OutputFormat format, std::ostream& out,
                                       TableOptions table = {});

// A worker's account of why its line does not run: the "line_failed" event,
// with the exit status the worker ends with.
std::string lineFailedEvent(const std::string& line, int exitStatus, const std::string& message);

// The output of a run with several lines, merged from the JSON events of
// their workers. A cycle's events are shown together once its "cycle_end"
// has come, so that a line's cycle is never split by another line's rows.
class LinesReporter {
 public:
  virtual ~LinesReporter() = default;
  // One line of text a line's worker wrote. Text that is not one of the
  // worker's events is reported against the line, not trusted.
  virtual void event(const std::string& line, std::string_view text) = 0;
  // The line's worker has ended: exit status, or the signal that killed it
  // (0: none). A worker that ended wrongly without a "line_failed" event is
  // reported here.
  virtual void ended(const std::string& line, int exitStatus, int signal) = 0;
};

// lines: the lines' names in file order.
std::unique_ptr<LinesReporter> makeLinesReporter(OutputFormat format, std::ostream& out,
                                                 std::vector<std::string> lines,
                                                 TableOptions table = {});

// "SIGSEGV", or "signal N" for a number without a name.
std::string signalName(int signal);

// "12.3 ms": a cycle time as the table shows it.
std::string millisecondsText(std::chrono::microseconds duration);

// Shown value of one delivered value ("" when absent): integers in decimal,
// reals in the shortest text that reads back as the same value, a float for
// a single-precision real (Value::single), else a double (a whole real keeps
// its ".0"; "nan", "inf" and "-inf" in text, null in JSON), texts as they
// are.
std::string valueText(const Value& value);
// "integer", "real", "text", "" when absent, "type N" otherwise.
std::string typeText(const Value& value);
// A CSV field, quoted when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

}  // namespace varn::host
