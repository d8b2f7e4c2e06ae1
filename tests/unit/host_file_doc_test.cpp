// docs/host-file.md's address-field tables held against the driver's own
// keyword table and grammar, for the build this binary is compiled with:
// every keyword the build serves on a branch has a row for that branch, each
// row's keywords are served there, and each row's example address parses,
// routes to that branch, passes UDrvValidAddress and draws no warning from
// varn-host's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exports.h"
#include "family_services.h"
#include "host_text.h"
#include "varn/host/tag_catalog.h"

namespace {

using varn::driver::Branch;
using varn::driver::HostChar;

// Rows whose Build column reads "CE" count only when VARN_DRIVER_LINE_X86 is zero, and rows
// reading "both" count in either build; this constant is what both rules compare against.
constexpr varn::host::Build kBuild =
    VARN_DRIVER_LINE_X86 ? varn::host::Build::X86 : varn::host::Build::Ce;

// One row of an address-field table.
struct DocRow {
  // One-based line number in docs/host-file.md, put into SCOPED_TRACE so a failing row can be
  // found in the file.
  int line = 0;
  // Every double-quoted text in the row's first cell, in order; a cell with two quoted names gives
  // two keywords, and any unquoted words around them are dropped.
  std::vector<std::string> keywords;
  // True only for a Build value of "both", or of "CE" in the Ce build; any other value, or a
  // missing Build column, leaves it false, so the row is skipped by the row tests and never counts
  // in hasRow.
  bool inThisBuild = false;
  std::string branch;  // "remote", "on-board" or "none"
  // The text inside the first backquoted span of the Example column, or empty when there is none.
  std::string example;
};

// The line's leading '|' is dropped before splitting, and getline yields no piece after the final
// '|', so "| a | b |" gives {"a", "b"}.
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    // For a cell of only blanks, this erase empties it; find_last_not_of then returns npos, and
    // npos + 1 wraps to 0, so the next erase changes nothing.
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
  }
  return cells;
}

// The rows of every table in the "Address fields" section whose first
// column is "Header".
std::vector<DocRow> docRows() {
  // If the file cannot be opened, the first getline fails and no rows come back; the first test's
  // size assertion then catches it.
  std::ifstream in(std::string(VARN_SOURCE_DIR) + "/docs/host-file.md");
  std::vector<DocRow> rows;
  bool inSection = false;
  std::vector<std::string> columns;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Every "## " heading turns the section on or off, and only the exact "## Address fields"
    // turns it on; a "### " heading has no "## " prefix, so it leaves the flag unchanged.
    if (line.rfind("## ", 0) == 0) inSection = line == "## Address fields";
    // Any line outside a table, a blank one included, forgets the current header. Each table's
    // header row is therefore matched afresh.
    if (!inSection || line.rfind("|", 0) != 0) {
      columns.clear();
      continue;
    }
    const auto cells = cellsOf(line);
    // Rows are ignored until a row whose first cell is "Header" sets the column names for the
    // lines that follow.
    if (columns.empty()) {
      if (!cells.empty() && cells[0] == "Header") columns = cells;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    // Cells are looked up by column name, so the tables may order their columns freely; an unknown
    // name or a short row gives "".
    const auto column = [&](const std::string& name) -> std::string {
      const auto at = std::find(columns.begin(), columns.end(), name);
      const auto index = static_cast<size_t>(at - columns.begin());
      return at == columns.end() || index >= cells.size() ? "" : cells[index];
    };
    DocRow row;
    row.line = number;
    const std::string headers = cells[0];
    const std::regex quotedText("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(headers.begin(), headers.end(), quotedText);
         it != std::sregex_iterator(); ++it) {
      row.keywords.push_back((*it)[1]);
    }
    const std::string build = column("Build");
    // In the x86 build, only "both" rows count.
    row.inThisBuild = build == "both" || (build == "CE" && kBuild == varn::host::Build::Ce);
    row.branch = column("Branch");
    std::smatch code;
    const std::string example = column("Example");
    if (std::regex_search(example, code, std::regex("`([^`]*)`"))) row.example = code[1];
    rows.push_back(row);
  }
  return rows;
}

// A keyword is served on a branch when the read lookup finds a serve function or the write lookup
// returns non-null; either one is enough.
bool servedOn(const std::string& keyword, Branch branch) {
  return varn::driver::findReadService(keyword, branch).serve != nullptr ||
         varn::driver::findWriteService(keyword, branch) != nullptr;
}

// Each char is converted to HostChar one element at a time, because the driver's entry points take
// host text.
std::basic_string<HostChar> host(const std::string& text) {
  return std::basic_string<HostChar>(text.begin(), text.end());
}

TEST(HostFileDoc, EveryKeywordHasARowForEachBranchThatServesIt) {
  const auto rows = docRows();
  // Without this floor, an unreadable file or a renamed section would let every check below pass
  // on zero rows.
  ASSERT_GT(rows.size(), 10u) << "docs/host-file.md has no address-field tables";
  for (const auto keyword : varn::driver::allKeywords()) {
    const std::string name(keyword);
    const auto hasRow = [&](const std::string& branch) {
      return std::any_of(rows.begin(), rows.end(), [&](const DocRow& row) {
        const bool named =
            std::find(row.keywords.begin(), row.keywords.end(), name) != row.keywords.end();
        // An empty branch matches a row for any branch; it is used for keywords that no branch
        // serves.
        return named && row.inThisBuild && (branch.empty() || row.branch == branch);
      });
    };
    bool served = false;
    // The two branches are checked separately, so a keyword served on both needs a row for each.
    for (const auto& [branch, text] :
         {std::pair{Branch::OnBoard, "on-board"}, std::pair{Branch::Remote, "remote"}}) {
      if (!servedOn(name, branch)) continue;
      served = true;
      EXPECT_TRUE(hasRow(text)) << "\"" << name << "\" is served on the " << text
                                << " branch: no row says so";
    }
    // In the build but served nowhere: the doc says so too.
    const auto inBuild = varn::host::buildKeywords(kBuild);
    // A keyword that the driver knows but the build's keyword list omits needs no row.
    if (!served && std::find(inBuild.begin(), inBuild.end(), keyword) != inBuild.end()) {
      EXPECT_TRUE(hasRow("")) << "\"" << name << "\" has no row";
    }
  }
}

TEST(HostFileDoc, RowsAreWhatTheDriverServes) {
  for (const DocRow& row : docRows()) {
    if (!row.inThisBuild) continue;
    SCOPED_TRACE("docs/host-file.md:" + std::to_string(row.line));
    ASSERT_FALSE(row.keywords.empty());
    const auto known = varn::driver::allKeywords();
    for (const auto& keyword : row.keywords) {
      EXPECT_NE(std::find(known.begin(), known.end(), keyword), known.end())
          << "\"" << keyword << "\" is no keyword of the driver";
      // A "none" row claims that the keyword is served on neither branch.
      if (row.branch == "none") {
        EXPECT_FALSE(servedOn(keyword, Branch::OnBoard) || servedOn(keyword, Branch::Remote))
            << "\"" << keyword << "\" is served";
        continue;
      }
      // Any other branch text ends this test here, because it cannot be mapped to a Branch.
      ASSERT_TRUE(row.branch == "remote" || row.branch == "on-board") << row.branch;
      EXPECT_TRUE(servedOn(keyword, row.branch == "remote" ? Branch::Remote : Branch::OnBoard))
          << "\"" << keyword << "\" is not served on the " << row.branch << " branch";
    }
  }
}

TEST(HostFileDoc, ExamplesRouteToTheirBranchAndDrawNoWarning) {
  for (const DocRow& row : docRows()) {
    if (!row.inThisBuild) continue;
    SCOPED_TRACE("docs/host-file.md:" + std::to_string(row.line) + ": " + row.example);
    ASSERT_FALSE(row.example.empty()) << "a row without an example";
    for (const auto& keyword : row.keywords) {
      const auto header = host(keyword);
      const auto address = host(row.example);
      // Zero is the result this test expects for an address the driver accepts.
      EXPECT_EQ(UDrvValidAddress(header.c_str(), address.c_str()), 0);
      varn::driver::Fields fields;
      // Parsed as a read, against the driver's own build line.
      ASSERT_TRUE(varn::driver::parseAddress(address, fields, varn::driver::Use::Read,
                                             varn::driver::kBuild.line));
      if (row.branch != "none") {
        // On a controller with slots, as the tables say.
        const bool onBoard =
            varn::driver::routeSlot(keyword, varn::driver::Use::Read, fields.slot) >= 0;
        EXPECT_EQ(onBoard ? "on-board" : "remote", row.branch) << keyword;
      }
      EXPECT_EQ(varn::host::addressProblems(kBuild, keyword, row.example, false),
                std::vector<std::string>{})
          << keyword;
      // The same example goes through the field reader and the routing check, so its fields must
      // route without problems as well.
      const auto fieldsRead = varn::host::readTagFields(row.example, false, {});
      EXPECT_EQ(varn::host::routeProblems(kBuild, keyword, fieldsRead, false, true),
                std::vector<std::string>{})
          << keyword;
    }
  }
}

}  // namespace
