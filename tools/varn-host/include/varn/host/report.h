// How a session's cycles are shown: a refreshing table on a terminal, JSON
// lines or CSV for programs.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "varn/host/session.h"

namespace varn::host {

enum class OutputFormat { Table, Json, Csv };

std::optional<OutputFormat> outputFormatFromName(std::string_view name);

struct RunInfo {
  Build build = Build::X86;
  std::string driverPath;
  std::string version;
  std::string portName;    // remote-line port name, empty when none is opened
  std::string portDevice;  // device it is mapped to (--simulate), else empty
  int intervalMs = 0;
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void opened(const RunInfo& info) = 0;
  virtual void cycle(const CycleReport& report) = 0;
};

std::unique_ptr<Reporter> makeReporter(OutputFormat format, std::ostream& out);

// Shown value of one delivered value ("" when absent): integers in decimal,
// reals in the shortest text that reads back the same double, texts as they are.
std::string valueText(const Value& value);
// "integer", "real", "text", "" when absent, "type N" otherwise.
std::string typeText(const Value& value);
// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);
// A CSV field, quoted when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

}  // namespace varn::host
