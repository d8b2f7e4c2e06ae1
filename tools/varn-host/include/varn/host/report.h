// How a session's cycles are shown: a table redrawn in place on a terminal,
// JSON lines or CSV for programs. Every format prints a status and a real
// the same way: statusCode() and the shortest text that reads back as the
// same double.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void opened(const RunInfo& info) = 0;
  virtual void cycle(const CycleReport& report) = 0;
};

// The size of the terminal on fd; nullopt when fd is not a terminal.
std::optional<TerminalSize> terminalSizeOf(int fd);

struct TableOptions {
  // The terminal's size, asked every cycle (it may change). Null, or
  // nullopt: not known, and the table is appended instead of redrawn.
  std::function<std::optional<TerminalSize>()> terminalSize;
  // False: append every cycle's table (other output shares the terminal).
  bool redraw = true;
};

std::unique_ptr<Reporter> makeReporter(OutputFormat format, std::ostream& out,
                                       TableOptions table = {});

// Shown value of one delivered value ("" when absent): integers in decimal,
// reals in the shortest text that reads back as the same double (a whole
// real keeps its ".0"; "nan", "inf" and "-inf" in text, null in JSON),
// texts as they are.
std::string valueText(const Value& value);
// "integer", "real", "text", "" when absent, "type N" otherwise.
std::string typeText(const Value& value);
// A CSV field, quoted when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

}  // namespace varn::host
