// What the reporters of one line (cycle_reporters.cpp) and the merged
// output of several lines (merged_lines.cpp) write alike: JSON events, the
// cycle statistics in words, the table's cells and the canvas it is drawn on.
// Defined in report.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "varn/host/report.h"

namespace varn::host::reporting {

using Json = nlohmann::ordered_json;

// A JSON value in its shortest form (reals as valueText writes them).
std::string jsonText(const Json& json);
// One JSON event as a line of output.
std::string jsonLine(const Json& object);
// A delivered value and its type as an event carries them (null when absent).
Json jsonValue(const Value& value);
Json jsonType(const Value& value);
void addStatus(Json& object, int32_t status);
void addSummary(Json& event, const CycleSummary& stats);

double milliseconds(std::chrono::microseconds duration);
// The inverse of milliseconds(), for the times a worker's events carry.
std::chrono::microseconds microsecondsOf(double milliseconds);
// "median 12.3 ms, p99 15.0 ms, max 20.1 ms over 40 cycles, 1 overrun".
std::string summaryText(const CycleSummary& stats);
// The run's statistics as the table's footer and a CSV row show them.
std::string timingText(const CycleSummary& stats);
// The statistics where a footer line has no room for summaryText.
std::string shortSummaryText(const CycleSummary& stats);
std::string overrunText(int cycle, std::chrono::microseconds late);

// A text for the terminal: control characters as \xNN, the rest as it is.
std::string shown(std::string_view text);
std::string statusCell(int32_t status);
std::string writeLine(std::string_view header, std::string_view address, std::string_view value,
                      std::string_view status);
// Title of one line: build, driver version, remote-line port and its device.
std::string lineTitle(std::string_view build, std::string_view version, std::string_view port,
                      std::string_view device);

// Draws a table in place, fitted to the terminal, over the one drawn
// before; appends it when the terminal's size is not known or too small.
// Rows that do not fit are paged, a page held for kPageHold however fast
// the cycles come, so that it can be read.
class TableCanvas {
 public:
  TableCanvas(std::ostream& out, TableOptions options) : out_(out), options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
  }

  void draw(const TableScreen& screen);

 private:
  std::ostream& out_;
  TableOptions options_;
  size_t drawnLines_ = 0;  // lines of the table on the screen, 0 before the first redraw
  TerminalSize drawnSize_;
  bool appended_ = false;  // the last table was appended
  int page_ = 0;           // the page of rows on the terminal
  std::optional<std::chrono::steady_clock::time_point> pageShownAt_;
};

}  // namespace varn::host::reporting
