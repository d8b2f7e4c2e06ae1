// The ordinal tables of tindarhart and varnhart: 601 to 627 as data beside
// the library, each row resolving in the shared library to the export it names.
#include <string>
#include <vector>

#include "hart_test_support.h"

namespace varn::hart::test {
namespace {

using Exports = HartTest;

// One expected ordinal and the export name it must carry in hart_OrdinalTable.
struct OrdinalRow {
  uint16_t ordinal;
  const char* name;
};

// Ordinals 601 to 623 are the same in both libraries. 624 to 627 hold the same four exports, in
// reverse order from one library to the other.
std::vector<OrdinalRow> expectedOrdinals() {
  std::vector<OrdinalRow> rows = {{601, "hart_GetModuleName"},
                                  {602, "hart_SetModuleConfig"},
                                  {603, "hart_GetModuleConfig"},
                                  {604, "hart_GetFwVersion"},
                                  {605, "hart_Send"},
                                  {606, "hart_Recv"},
                                  {607, "hart_GetWDTStatus"},
                                  {608, "hart_RstWDTStatus"},
                                  {609, "hart_GetWDTConfig"},
                                  {610, "hart_SetWDTConfig"},
                                  {611, "hart_SetZeroCal"},
                                  {612, "hart_SetFullCal"},
                                  {613, "hart_ClrAllChHLVal"},
                                  {614, "hart_ClrChHLVal"},
                                  {615, "hart_ReadChHLfVal"},
                                  {616, "hart_ReadChHLhVal"},
                                  {617, "hart_ReadAllChHLfVal"},
                                  {618, "hart_ReadAllChHLhVal"},
                                  {619, "hart_ReadChfVal"},
                                  {620, "hart_ReadChhVal"},
                                  {621, "hart_ReadAllhVal"},
                                  {622, "hart_ReadAllfVal"},
                                  {623, "hart_GetLibVer"}};
  if (kTest.library == std::string("tindarhart")) {
    rows.insert(rows.end(), {{624, "ReadHARTslvInfo"},
                             {625, "hart_GetModDBSta"},
                             {626, "hart_GetModInitSta"},
                             {627, "hart_GetModRstSta"}});
  } else {
    rows.insert(rows.end(), {{624, "hart_GetModRstSta"},
                             {625, "hart_GetModInitSta"},
                             {626, "hart_GetModDBSta"},
                             {627, "ReadHARTslvInfo"}});
  }
  return rows;
}

// The table must have exactly HART_ORDINAL_COUNT rows and match the expected list row by row, in
// order. Each row's symbol must resolve in the loaded shared library.
TEST_F(Exports, OrdinalTable) {
  const std::vector<OrdinalRow> expected = expectedOrdinals();
  ASSERT_EQ(expected.size(), static_cast<size_t>(HART_ORDINAL_COUNT));
  const Library library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  for (size_t i = 0; i < expected.size(); ++i) {
    const HartOrdinal& row = hart_OrdinalTable[i];
    SCOPED_TRACE(row.ordinal);
    EXPECT_EQ(row.ordinal, expected[i].ordinal);
    EXPECT_STREQ(row.name, expected[i].name);
    EXPECT_NE(library.find(row.symbol), nullptr) << row.symbol;
  }
}

// Looks each status read up by name in the table, so the ordinal rows are proven to point at
// callable code.
TEST_F(Exports, OrdinalsOfTheStatusReadsReachTheirCommands) {
  // Called through the library's own symbols, which bind to the fake platform.
  const Library library;
  ASSERT_TRUE(library.loaded()) << dlerror();
  using StatusRead = int32_t (*)(Port, int16_t, uint8_t*, uint16_t, uint16_t);
  struct Case {
    const char* name;
    const char* command;
  };
  for (const Case& c : {Case{"hart_GetModRstSta", "$015"}, Case{"hart_GetModInitSta", "$01I"},
                        Case{"hart_GetModDBSta", "@01OD"}}) {
    SCOPED_TRACE(c.name);
    const HartOrdinal* row = nullptr;
    for (const HartOrdinal& candidate : hart_OrdinalTable) {
      if (std::string(candidate.name) == c.name) row = &candidate;
    }
    ASSERT_NE(row, nullptr);
    const auto read = reinterpret_cast<StatusRead>(library.find(row->symbol));
    ASSERT_NE(read, nullptr);
    fakePlatform().reset();
    // The two digits after "!01" become the status as the decimal number 42. Each read sends its
    // own command, expected with 100 as its time-out rather than the kTimeout passed in.
    reply("!0142");
    uint8_t status = 0;
    EXPECT_EQ(read(kPort, 1, &status, 0, kTimeout), HART_OK);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(transportCalls(), std::vector<std::string>{sendCall(c.command, 100)});
  }
}

}  // namespace
}  // namespace varn::hart::test
