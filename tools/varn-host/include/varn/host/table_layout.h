// The live table of varn-host fitted to its terminal: no line wider than the
// terminal, never more lines than it has (so that the in-place redraw never
// scrolls), cells cut and columns dropped when it is narrow (the status
// text kept whole the longest), the writes summed up and the rows paged
// when it is low.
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

// A footer line in the forms it can take, the fullest first: the first that
// fits the terminal is shown, else the last, cut.
struct FooterLine {
  std::vector<std::string> forms;
};

// One cycle's screen before it is fitted.
struct TableScreen {
  std::string title;
  int cycle = 0;
  std::vector<TableRow> rows;
  // The line of each row, shown in a first LINE column; empty: no such column.
  std::vector<std::string> rowLines;
  std::vector<std::string> writes;  // one line per write done in the cycle
  int failedWrites = 0;
  std::vector<FooterLine> footer;  // after the writes: cycle times, overruns, failed lines
};

struct FittedScreen {
  std::vector<std::string> lines;
  int page = 0;   // the page of rows shown, from 0
  int pages = 1;  // of the rows that the terminal cannot show at once
};

// The screen fitted into size: each line at most columns - 1 wide (a line
// that fills the last column wraps on some terminals) and at most rows - 1
// lines (the cursor stays on the screen). Rows that do not fit are paged,
// and page (mod the number of pages) is shown; the columns are as wide as
// that page's cells need. nullopt when the terminal is too small to show
// one row.
std::optional<FittedScreen> fitScreen(const TableScreen& screen, TerminalSize size, int page);

// The screen as it is, every column whole, for appended output.
std::vector<std::string> plainScreen(const TableScreen& screen);

// Columns a UTF-8 text takes: one per character.
size_t displayWidth(std::string_view text);

}  // namespace varn::host
