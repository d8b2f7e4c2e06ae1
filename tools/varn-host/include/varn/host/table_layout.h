// The live table of varn-host fitted to its terminal: no line wider than the
// terminal, never more lines than it has (so that the in-place redraw never
// scrolls), cells cut and columns dropped when it is narrow, the writes
// summed up and the rows paged when it is low.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn::host {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// HEADER, NAME, ADDRESS, VALUE, STATUS: printable text, UTF-8.
using TableRow = std::array<std::string, 5>;

// One cycle's screen before it is fitted.
struct TableScreen {
  std::string title;
  int cycle = 0;
  std::vector<TableRow> rows;
  // The line of each row, shown in a first LINE column; empty: no such column.
  std::vector<std::string> rowLines;
  std::vector<std::string> writes;  // one line per write done in the cycle
  int failedWrites = 0;
  std::vector<std::string> footer;  // after the writes: cycle times, overruns, failed lines
};

// The screen fitted into size: each line at most columns - 1 wide (a line
// that fills the last column wraps on some terminals) and at most rows - 1
// lines (the cursor stays on the screen). Rows that do not fit are paged:
// the cycle shows page (cycle - 1) mod pages. nullopt when the terminal is
// too small to show one row.
std::optional<std::vector<std::string>> fitScreen(const TableScreen& screen, TerminalSize size);

// The screen as it is, every column whole, for appended output.
std::vector<std::string> plainScreen(const TableScreen& screen);

// Columns a UTF-8 text takes: one per character.
size_t displayWidth(std::string_view text);

}  // namespace varn::host
