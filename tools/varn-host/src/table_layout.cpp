#include "varn/host/table_layout.h"

#include <algorithm>
#include <tuple>

namespace varn::host {
namespace {

// The columns as drawn: the row's line (when the screen shows lines), then
// the row's own cells.
constexpr size_t kColumns = std::tuple_size_v<TableRow> + 1;
using Cells = std::array<std::string_view, kColumns>;
constexpr size_t kGap = 2;

enum Column : size_t { kLine, kHeader, kName, kAddress, kValue, kStatus };

const TableRow kHeadings{"HEADER", "NAME", "ADDRESS", "VALUE", "STATUS"};
constexpr std::string_view kLineHeading = "LINE";

Cells cellsOf(std::string_view line, const TableRow& row) {
  return {line, row[0], row[1], row[2], row[3], row[4]};
}

// How a table too wide for its terminal gives way, in order, each step only
// as far as needed. The status text, which says what went wrong, is kept
// whole the longest: first long values, addresses and names are cut, then
// the address and the header columns go, then the status is cut, and last
// everything is cut to its least.
struct FitStep {
  Column column;
  size_t least;  // 0: the column is dropped
};
constexpr FitStep kFitSteps[] = {
    {kValue, 24},   {kAddress, 16}, {kName, 16},  {kLine, 12},   {kValue, 16},
    {kAddress, 12}, {kName, 12},    {kValue, 12}, {kAddress, 8}, {kAddress, 0},
    {kHeader, 0},   {kStatus, 24},  {kLine, 8},   {kValue, 8},   {kName, 8},
    {kStatus, 12},  {kLine, 6},     {kName, 6},   {kValue, 6},   {kStatus, 8},
};

// The lines above the rows: title, cycle, a blank line, the headings.
constexpr int kLinesAboveRows = 4;

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text cut to width columns, its last one an ellipsis when cut.
std::string cut(std::string_view text, size_t width) {
  if (displayWidth(text) <= width) return std::string(text);
  if (width == 0) return "";
  std::string out;
  size_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isContinuationByte(text[i]) && ++used == width) break;
    out += text[i];
  }
  return out + "\u2026";
}

std::string padded(std::string text, size_t width) {
  const size_t shown = displayWidth(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

bool showsLines(const TableScreen& screen) {
  return !screen.rowLines.empty();
}

// The line of row i, empty when the screen shows none.
std::string_view lineOfRow(const TableScreen& screen, size_t i) {
  return i < screen.rowLines.size() ? std::string_view(screen.rowLines[i]) : std::string_view();
}

// Row i's cells, its line first.
Cells rowCells(const TableScreen& screen, size_t i) {
  return cellsOf(lineOfRow(screen, i), screen.rows[i]);
}

Cells headingCells(const TableScreen& screen) {
  return cellsOf(showsLines(screen) ? kLineHeading : std::string_view(), kHeadings);
}

// Column widths for rows first to last (excluded); 0 for a dropped column.
std::array<size_t, kColumns> naturalWidths(const TableScreen& screen, size_t first, size_t last) {
  std::array<size_t, kColumns> widths{};
  const Cells headings = headingCells(screen);
  for (size_t c = 0; c < kColumns; ++c) widths[c] = displayWidth(headings[c]);
  for (size_t i = first; i < last; ++i) {
    const Cells cells = rowCells(screen, i);
    for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], displayWidth(cells[c]));
  }
  return widths;
}

size_t totalWidth(const std::array<size_t, kColumns>& widths) {
  size_t total = 0;
  size_t shown = 0;
  for (size_t width : widths) {
    if (width == 0) continue;
    total += width;
    ++shown;
  }
  return shown > 0 ? total + kGap * (shown - 1) : 0;
}

// Widths that fit budget, or nullopt when even the least do not.
std::optional<std::array<size_t, kColumns>> fitWidths(const std::array<size_t, kColumns>& natural,
                                                      size_t budget) {
  std::array<size_t, kColumns> widths = natural;
  for (const FitStep& step : kFitSteps) {
    if (totalWidth(widths) <= budget) break;
    size_t& width = widths[step.column];
    if (step.least == 0) {
      width = 0;
    } else if (width > step.least) {
      width = std::max(step.least, width - std::min(width, totalWidth(widths) - budget));
    }
  }
  if (totalWidth(widths) > budget) return std::nullopt;
  // A dropped column may free more than was needed: the room left goes back
  // to the columns that were cut, the status first.
  for (const Column column : {kStatus, kName, kValue, kAddress, kLine, kHeader}) {
    size_t& width = widths[column];
    if (width == 0) continue;
    width = std::min(natural[column], width + (budget - totalWidth(widths)));
  }
  return widths;
}

std::string rowLine(const Cells& row, const std::array<size_t, kColumns>& widths) {
  std::string line;
  for (size_t c = 0; c < kColumns; ++c) {
    if (widths[c] == 0) continue;
    if (!line.empty()) line.append(kGap, ' ');
    line += padded(cut(row[c], widths[c]), widths[c]);
  }
  // Trailing blanks would only push the line towards the terminal's edge.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string writesSummary(const TableScreen& screen) {
  const size_t total = screen.writes.size();
  const auto failed = static_cast<size_t>(screen.failedWrites);
  return std::to_string(total) + (total == 1 ? " write" : " writes") + ": " +
         std::to_string(total - failed) + " ok, " + std::to_string(failed) + " failed";
}

std::string fullestForm(const FooterLine& line) {
  return line.forms.empty() ? "" : line.forms.front();
}

// The first form that fits width, else the last, cut.
std::string fittedForm(const FooterLine& line, size_t width) {
  for (const auto& form : line.forms) {
    if (displayWidth(form) <= width) return form;
  }
  return line.forms.empty() ? "" : cut(line.forms.back(), width);
}

}  // namespace

size_t displayWidth(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::vector<std::string> plainScreen(const TableScreen& screen) {
  std::vector<std::string> lines{screen.title, "cycle " + std::to_string(screen.cycle), ""};
  const auto widths = naturalWidths(screen, 0, screen.rows.size());
  lines.push_back(rowLine(headingCells(screen), widths));
  for (size_t i = 0; i < screen.rows.size(); ++i) {
    lines.push_back(rowLine(rowCells(screen, i), widths));
  }
  if (!screen.writes.empty()) {
    lines.emplace_back();
    for (const auto& line : screen.writes) lines.push_back(line);
  }
  if (!screen.footer.empty()) {
    lines.emplace_back();
    for (const auto& line : screen.footer) lines.push_back(fullestForm(line));
  }
  return lines;
}

std::optional<FittedScreen> fitScreen(const TableScreen& screen, TerminalSize size, int page) {
  if (size.columns < 2 || size.rows < 2) return std::nullopt;
  const auto budget = static_cast<size_t>(size.columns - 1);

  const int lineBudget = size.rows - 1;
  const int rowCount = static_cast<int>(screen.rows.size());
  // The writes after a blank line, each on its own line, or summed up in one
  // when that leaves the rows too little room.
  int writeLines = screen.writes.empty() ? 0 : 1 + static_cast<int>(screen.writes.size());
  // The footer, after a blank line, is always shown whole.
  const int footerLines = screen.footer.empty() ? 0 : 1 + static_cast<int>(screen.footer.size());
  const bool sumUpWrites =
      writeLines > 2 && kLinesAboveRows + rowCount + writeLines + footerLines > lineBudget;
  if (sumUpWrites) writeLines = 2;
  const int room = lineBudget - kLinesAboveRows - writeLines - footerLines;
  if (room < (rowCount > 0 ? 1 : 0)) return std::nullopt;
  const int rowsPerPage = std::min(rowCount, room);

  FittedScreen fitted;
  fitted.pages = rowCount > 0 ? (rowCount + rowsPerPage - 1) / rowsPerPage : 1;
  fitted.page = (page % fitted.pages + fitted.pages) % fitted.pages;
  const int first = fitted.page * std::max(rowsPerPage, 0);
  const int last = std::min(rowCount, first + rowsPerPage);
  const auto widths = fitWidths(
      naturalWidths(screen, static_cast<size_t>(first), static_cast<size_t>(last)), budget);
  if (!widths) return std::nullopt;

  std::string cycleLine = "cycle " + std::to_string(screen.cycle);
  if (fitted.pages > 1) {
    cycleLine += "   rows " + std::to_string(first + 1) + "-" + std::to_string(last) + " of " +
                 std::to_string(rowCount) + ", page " + std::to_string(fitted.page + 1) + " of " +
                 std::to_string(fitted.pages);
  }
  std::vector<std::string>& lines = fitted.lines;
  lines = {cut(screen.title, budget), cut(cycleLine, budget), "",
           rowLine(headingCells(screen), *widths)};
  for (int i = first; i < last; ++i) {
    lines.push_back(rowLine(rowCells(screen, static_cast<size_t>(i)), *widths));
  }
  if (!screen.writes.empty()) {
    lines.emplace_back();
    if (sumUpWrites) {
      lines.push_back(cut(writesSummary(screen), budget));
    } else {
      for (const auto& write : screen.writes) lines.push_back(cut(write, budget));
    }
  }
  if (!screen.footer.empty()) {
    lines.emplace_back();
    for (const auto& line : screen.footer) lines.push_back(fittedForm(line, budget));
  }
  return fitted;
}

}  // namespace varn::host
