// The fault matrix: every family that talks to a module, under every fault
// the simulated line injects, with the checksum off and on, through both
// driver builds. For each cell: the read gives the right status and no value
// as good (or the right value where the fault leaves the reply intact, or
// what "TH" reads from a faulted line with the checksum off), it returns
// within the port's time-out plus a margin, and the first read after the
// fault clears is correct.
#include <gtest/gtest.h>
#include <hart_io.h>
#include <qor_errors.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "host_fault_helpers.h"

namespace varn::host::faults {
namespace {

enum class Column {
  NoAnswer,
  LateLittle,  // lands after the time-out, before the next command would go out
  LateLot,     // lands during the next exchange
  Garbage,
  Cut,
  WrongChecksum,
  Noise,  // carriage returns and NULs among the noise bytes
  Reject,
  Drip,
};

struct ColumnInfo {
  Column column;
  const char* name;
};

// clang-format off
constexpr ColumnInfo kColumns[] = {
    {Column::NoAnswer, "NoAnswer"}, {Column::LateLittle, "LateLittle"}, {Column::LateLot, "LateLot"},
    {Column::Garbage, "Garbage"},   {Column::Cut, "Cut"},               {Column::WrongChecksum, "WrongChecksum"},
    {Column::Noise, "Noise"},       {Column::Reject, "Reject"},         {Column::Drip, "Drip"},
};
constexpr Family kFamilies[] = {
    Family::Di, Family::Do, Family::DiCounter, Family::Ai, Family::Ao, Family::Counter,
    Family::Th, Family::Brg, Family::SendCmd, Family::HartData, Family::HartStr,
};
// clang-format on

constexpr int kTimeoutMs = kRowTimeoutMs;
// A reply 50 ms past the time-out lands before the next command would go
// out; one at 1.8 time-outs lands while the next exchange waits for it.
constexpr int kLateLittleMs = kTimeoutMs + 50;
constexpr int kLateLotMs = kTimeoutMs * 9 / 5;
// How long past its time-out a faulted read may take on a loaded machine.
constexpr auto kMargin = std::chrono::milliseconds(1500);

sim::Fault faultOf(Column column) {
  switch (column) {
    case Column::NoAnswer:
      return noAnswer();
    case Column::LateLittle:
      return late(kLateLittleMs);
    case Column::LateLot:
      return late(kLateLotMs);
    case Column::Garbage:
      return garbage();
    case Column::Cut:
      return truncated();
    case Column::WrongChecksum:
      return wrongChecksum();
    case Column::Noise:
      return {sim::Fault::Kind::Noise};
    case Column::Reject:
      return {sim::Fault::Kind::Reject};
    case Column::Drip:
      return {sim::Fault::Kind::Drip};
  }
  return healthy();
}

bool isHart(Family family) {
  return family == Family::HartData || family == Family::HartStr;
}

// The line as a reader hands it over: noise before its first printable
// character dropped. "SendCmd" delivers that.
Value lineAsRead(const std::string& wire) {
  size_t start = 0;
  while (start < wire.size() && (static_cast<unsigned char>(wire[start]) < 0x20 ||
                                 static_cast<unsigned char>(wire[start]) > 0x7E)) {
    ++start;
  }
  return Value::ofText(wire.substr(start));
}

// What a cell must give.
Expected expectedFor(Family family, Column column, Checksum checksum) {
  const bool on = checksum == Checksum::On;
  switch (column) {
    case Column::Noise:
    case Column::Drip:
      return delivered();
    case Column::NoAnswer:
    case Column::LateLittle:
    case Column::LateLot:
      return failsWith(QOR_ERR_TIMEOUT);
    case Column::Reject:
      // "SendCmd" hands over the module's line as it came.
      if (family == Family::SendCmd) return delivered();
      // The HART library reports a reject by its own code.
      if (isHart(family)) return failsWith(HART_ERR_FIRST_CHARACTER);
      return failsWith(QOR_ERR_REJECTED);
    case Column::Garbage:
    case Column::Cut:
    case Column::WrongChecksum:
      if (on) return failsWith(QOR_ERR_CHECKSUM);
      if (family == Family::SendCmd) return delivered();
      if (isHart(family)) {
        // The cut of the acknowledgement ">" is a bare carriage return,
        // which the line reader drops as noise.
        if (column == Column::Cut) return failsWith(QOR_ERR_TIMEOUT);
        if (column == Column::Garbage) return failsWith(HART_ERR_FIRST_CHARACTER);
        return failsWith(HART_ERR_FRAME);
      }
      if (family == Family::Th && column == Column::Cut) return readsAs(thCutValue());
      if (family == Family::Th && column == Column::WrongChecksum) {
        return readsAs(thTrailingDigitsValue());
      }
      return failsWith(QOR_ERR_BAD_REPLY);
  }
  return delivered();
}

struct Cell {
  Family family;
  ColumnInfo column;
  Checksum checksum;
};

std::vector<Cell> allCells() {
  std::vector<Cell> cells;
  for (Family family : kFamilies) {
    for (const ColumnInfo& column : kColumns) {
      for (Checksum checksum : {Checksum::Off, Checksum::On})
        cells.push_back({family, column, checksum});
    }
  }
  return cells;
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Build, Cell>> {};

TEST_P(FaultMatrix, NoWrongValueAsGoodNoHangAndTheNextReadIsRight) {
  const auto& [build, cell] = GetParam();
  const FamilyTag& tag = tagOf(cell.family);
  const Expected expected = expectedFor(cell.family, cell.column.column, cell.checksum);
  FaultBench bench(build, cell.checksum, kTimeoutMs);

  // What this family delivers on a healthy line.
  const GroupResult before = bench.readUnder(cell.family, healthy());
  ASSERT_TRUE(before.ok()) << tag.header << ": " << statusCode(before.status());
  ASSERT_EQ(before.values.size(), 1u);
  const Value good = before.values[0];
  if (cell.family != Family::SendCmd && cell.family != Family::HartStr) {
    ASSERT_EQ(good, tag.healthy) << tag.header;
  }

  const auto started = std::chrono::steady_clock::now();
  const GroupResult faulted = bench.readUnder(cell.family, faultOf(cell.column.column));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(faulted.values.size(), 1u);
  if (expected.delivered) {
    ASSERT_TRUE(faulted.ok()) << tag.header << ": " << statusCode(faulted.status()) << " "
                              << statusText(faulted.status());
    // "SendCmd" delivers the line it got; every other family its value, or
    // what the faulted line reads as.
    const Value want = cell.family == Family::SendCmd ? lineAsRead(bench.lastWireReply())
                                                      : expected.value.value_or(good);
    EXPECT_EQ(faulted.values[0], want) << tag.header;
  } else {
    EXPECT_FALSE(faulted.ok()) << tag.header;
    EXPECT_EQ(faulted.status(), expected.status)
        << tag.header << ": " << statusCode(faulted.status()) << " "
        << statusText(faulted.status());
    EXPECT_FALSE(faulted.values[0].present()) << tag.header << ": a failed read delivered a value";
  }
  EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs) + kMargin)
      << tag.header << " took past its time-out";

  // The fault is gone: the next read is right, a late reply notwithstanding.
  const GroupResult after = bench.readUnder(cell.family, healthy());
  ASSERT_TRUE(after.ok()) << tag.header << " after the fault: " << statusCode(after.status()) << " "
                          << statusText(after.status());
  const Value want = cell.family == Family::SendCmd ? lineAsRead(bench.lastWireReply()) : good;
  EXPECT_EQ(after.values[0], want) << tag.header << " after the fault";
}

std::string cellName(const ::testing::TestParamInfo<std::tuple<Build, Cell>>& info) {
  const auto& [build, cell] = info.param;
  return std::string(tagOf(cell.family).name) + cell.column.name +
         (cell.checksum == Checksum::On ? "ChecksumOn_" : "ChecksumOff_") +
         std::string(buildName(build));
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix,
                         ::testing::Combine(::testing::Values(Build::Ce, Build::X86),
                                            ::testing::ValuesIn(allCells())),
                         cellName);

}  // namespace
}  // namespace varn::host::faults
