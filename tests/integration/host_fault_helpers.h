// Line faults against the driver's tag families, through a driver build's
// exports and the simulated plant on a real pty. A row is one family, one
// simulator fault and the checksum setting of both ends; expectRow runs it on
// one build. Tables of rows (TEST_P over builds and rows) are built from
// these pieces:
//
//   const FaultRow row{"ThGarbage", Family::Th, garbage(), Checksum::Off,
//                      failsWith(QOR_ERR_BAD_REPLY)};
//   expectRow(Build::Ce, row);
//
// FaultBench is the plant, a controller (so that "TH" and "SendCmd" take the
// on-board branch, which exchanges on the remote line) with serial slot
// modules in slots 1 and 2, which both lines have, and an opened driver, for
// rows that need more than one read. The slot families' faults are set on
// their module's own line behind the slot bus.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "varn/host/driver.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/line/analog_input_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/module_line.h"

namespace varn::host::faults {

enum class Family {
  Di,
  Do,
  DiCounter,
  Ai,
  Ao,
  Counter,
  Th,
  Brg,
  SendCmd,
  HartData,
  HartStr,
  SlotDi,
  SlotAi
};
enum class Checksum { Off, On };

// The tag a family's rows read: one tag of the family's module in the plant,
// with a value a misread would not give (a cut "AO" reply "!03+2" reads 2).
struct FamilyTag {
  Family family;
  const char* name;
  const char* header;
  const char* address;
  uint8_t module;  // its address on the remote line
  Value healthy;   // what a healthy line delivers ("SendCmd": see healthyValue)
  int slot = -1;   // a serial slot module's slot; -1 for a module on the remote line
};

// The serial slot modules of FaultBench's controller.
inline constexpr int kSlotDiSlot = 1;
inline constexpr int kSlotAiSlot = 2;

inline const FamilyTag& tagOf(Family family) {
  // clang-format off
  static const std::array<FamilyTag, 13> kTags{{
      {Family::Di,       "Di",       "DI",        "01:-1:8:0:0",                0x01, Value::ofInteger(1)},
      {Family::Do,       "Do",       "DO",        "01:-1:0:8:4",                0x01, Value::ofInteger(1)},
      {Family::DiCounter, "DiCounter", "DICounter", "01:-1:8:0:1",              0x01, Value::ofInteger(12)},
      {Family::Ai,       "Ai",       "AI",        "02:-1:4:0:1",                0x02, Value::ofReal(2.5)},
      {Family::Ao,       "Ao",       "AO",        "03:-1:0:4:1",                0x03, Value::ofReal(2.5)},
      {Family::Counter,  "Counter",  "Counter",   "04:-1:0:0:1",                0x04, Value::ofInteger(100000)},
      {Family::Th,       "Th",       "TH",        "06:0",                       0x06, Value::ofReal(static_cast<double>(-9.95f))},
      {Family::Brg,      "Brg",      "BRG",       "07:0:1:0:0",                 0x07, Value::ofInteger(0x11)},
      {Family::SendCmd,  "SendCmd",  "SendCmd",   "$01DI",                      0x01, Value::ofText("")},
      {Family::HartData, "HartData", "HTCmdData", "08:-1:0:0:0:05_02_80_01_00", 0x08, Value::ofReal(21.5)},
      // The reply frame as hex text: its value is what a healthy read gives.
      {Family::HartStr,  "HartStr",  "HTCmdStr",  "08:-1:0:0:0:05_02_80_01_00", 0x08, Value::ofText("")},
      {Family::SlotDi,   "SlotDi",   "DI",        "00:1:8:0:5",                 0x00, Value::ofInteger(1), kSlotDiSlot},
      {Family::SlotAi,   "SlotAi",   "AI",        "00:2:4:0:2",                 0x00, Value::ofReal(-3.75), kSlotAiSlot},
  }};
  // clang-format on
  for (const FamilyTag& tag : kTags) {
    if (tag.family == family) return tag;
  }
  throw std::invalid_argument("no tag for this family");
}

// One module per family on the remote line; the line's checksum as given.
inline std::string faultPlant(Checksum checksum) {
  return std::string("[remote]\nchecksum = ") + (checksum == Checksum::On ? "true" : "false") +
         R"(
[[remote.module]]
address = 0x01
kind = "dio"
inputs = 8
outputs = 8
di = 0xA5
do = 0x5A
di_counts = [7, 12, 0, 3]

[[remote.module]]
address = 0x02
kind = "ai"
channels = 4
values = [1.25, 2.5, -3.75, 0.5]

[[remote.module]]
address = 0x03
kind = "ao"
channels = 4
values = [0.0, 2.5, 5.0, 10.0]

[[remote.module]]
address = 0x04
kind = "counter"
channels = 2
counts = [42, 100000]

[[remote.module]]
address = 0x06
kind = "th"
celsius = -9.95
humidity = 1.99

[[remote.module]]
address = 0x07
kind = "gateway"
registers = [0x00, 0x11, 0x22, 0x33]

[[remote.module]]
address = 0x08
kind = "hart"
devices = [{ channel = 0, polling_address = 0, variables = [21.5, 3.25, -7.0, 42.0] }]
)";
}

// What the "TH" tag's faulted lines read as with the checksum off: the cut
// line ">C-9" and the line with the wrong checksum digits "1C" after
// ">C-9.9500", read as far as the number goes.
inline Value thCutValue() {
  return Value::ofReal(static_cast<double>(-9.0f));
}
inline Value thTrailingDigitsValue() {
  return Value::ofReal(static_cast<double>(-9.95001f));
}

// The simulator's faults, as rows name them.
inline sim::Fault healthy() {
  return {};
}
inline sim::Fault noAnswer() {
  return {sim::Fault::Kind::NoAnswer};
}
inline sim::Fault late(int delayMs) {
  return {sim::Fault::Kind::Late, delayMs};
}
inline sim::Fault garbage() {
  return {sim::Fault::Kind::Garbage};
}
inline sim::Fault truncated() {
  return {sim::Fault::Kind::Truncated};
}
inline sim::Fault wrongChecksum() {
  return {sim::Fault::Kind::WrongChecksum};
}
inline sim::Fault reject() {
  return {sim::Fault::Kind::Reject};
}
inline sim::Fault noise() {
  return {sim::Fault::Kind::Noise};
}

// What the host must get from a row's read.
struct Expected {
  bool delivered = true;  // status 0 and a value: the family's healthy value, or value
  int32_t status = 0;     // otherwise: the failing call's status, and no record written
  std::optional<Value>
      value;  // what the faulted line reads as, where that is not the healthy value
};
inline Expected delivered() {
  return {};
}
inline Expected failsWith(int32_t status) {
  return {false, status, std::nullopt};
}
// With the checksum off, "TH" takes the number at index 2 of whatever line
// comes, as far as it goes: nothing but the checksum tells a cut or lengthened
// number from a good one.
inline Expected readsAs(Value value) {
  return {true, 0, std::move(value)};
}

// Time-out of a row's driver: long enough for a loaded machine to answer, short
// enough that silent rows end soon. Late rows choose their delay against it.
inline constexpr int kRowTimeoutMs = 300;

struct FaultRow {
  const char* name;
  Family family;
  sim::Fault fault;
  Checksum checksum;
  Expected expected;
  int timeoutMs = kRowTimeoutMs;
};

// gtest shows a row by its name.
inline void PrintTo(const FaultRow& row, std::ostream* os) {
  *os << row.name << (row.checksum == Checksum::On ? " (checksum on)" : " (checksum off)");
}

class FaultBench {
 public:
  // Serves faultPlant(checksum) on a pty, installs a controller with the
  // slot families' modules (the same inputs as the remote ones), loads the
  // build and opens it with the checksum and time-out given.
  // std::runtime_error when the open fails.
  FaultBench(Build build, Checksum checksum, int timeoutMs)
      : controller_(std::make_shared<sim::Controller>(
            build == Build::Ce ? sim::ControllerLine::Ce : sim::ControllerLine::X86, 3)) {
    controller_->addPoint<sim::DigitalIoModule>(kSlotDiSlot, sim::SlotBus::Serial, "SIM-DIO", 8, 8)
        .setInputs(0xA5);
    auto& ai = controller_->addPoint<sim::AnalogInputModule>(kSlotAiSlot, sim::SlotBus::Serial,
                                                             "SIM-AI", 4);
    const float values[] = {1.25f, 2.5f, -3.75f, 0.5f};
    for (int channel = 0; channel < 4; ++channel) ai.setValue(channel, values[channel]);
    // The backplane port is the controller's own slot bus, not a mapped device.
    unsetenv(("VARN_PORT_" + std::string(controller_->traits().backplanePort)).c_str());
    settings_.checksum = checksum == Checksum::On;
    settings_.timeoutMs = timeoutMs;
    simulation_ = std::make_unique<Simulation>(writePlant(faultPlant(checksum)));
    line().setLogHook([this](std::string_view, std::string_view reply) {
      const std::lock_guard lock(wireMutex_);
      wireReply_.assign(reply);
      if (!wireReply_.empty() && wireReply_.back() == '\r') wireReply_.pop_back();
    });
    if (simulation_->mapRemotePort(build, settings_).empty()) {
      throw std::runtime_error("the settings open no remote line");
    }
    driver_ = loadDriver(build == Build::Ce ? VARN_DRIVER_CE : VARN_DRIVER_X86, build);
    const OpenResult opened = driver_->open(settings_);
    if (!opened.ok()) {
      throw std::runtime_error("open failed: " + statusCode(opened.status) + " " +
                               statusText(opened.status));
    }
  }
  ~FaultBench() {
    if (driver_) driver_->close();
    driver_.reset();
    line().setLogHook(nullptr);
  }
  FaultBench(const FaultBench&) = delete;
  FaultBench& operator=(const FaultBench&) = delete;

  // One group of the family's tag with the fault in force on its module;
  // the fault is cleared afterwards.
  GroupResult readUnder(Family family, const sim::Fault& fault) {
    const FamilyTag& tag = tagOf(family);
    sim::ModuleLine& faulted = lineOf(tag);
    faulted.setFault(tag.module, fault);
    GroupResult result = driver_->readGroup("", tag.header, {tag.address});
    faulted.clearFaults();
    return result;
  }

  // The line a family's module answers on: the remote line, or its slot
  // module's own line behind the slot bus.
  sim::ModuleLine& lineOf(const FamilyTag& tag) {
    if (tag.slot < 0) return line();
    return controller_->moduleAs<sim::PointSlotModule>(tag.slot).line();
  }

  // What a healthy line delivers for the family. "SendCmd" delivers the
  // module's line as it was on the wire (checksum digits included), so its
  // value is the line's latest reply.
  Value healthyValue(Family family) const {
    if (family != Family::SendCmd) return tagOf(family).healthy;
    return Value::ofText(lastWireReply());
  }

  // The bytes the line last put on the wire, carriage return off; empty for silence.
  std::string lastWireReply() const {
    const std::lock_guard lock(wireMutex_);
    return wireReply_;
  }

  sim::ModuleLine& line() { return simulation_->plant().remote; }
  Driver& driver() { return *driver_; }

 private:
  static std::string writePlant(const std::string& text) {
    const std::string path =
        ::testing::TempDir() + "host_faults_plant_" + std::to_string(::getpid()) + ".toml";
    std::ofstream(path) << text;
    return path;
  }

  // Declared in the order they must be set up: the log hook's state outlives
  // the server, the server the driver, and the controller all of them.
  sim::ScopedController controller_;
  mutable std::mutex wireMutex_;
  std::string wireReply_;
  Settings settings_;
  std::unique_ptr<Simulation> simulation_;
  std::unique_ptr<Driver> driver_;
};

// Runs one row on one build: the read under the fault must give what the row
// expects, and a failed read no value at all. Then, unless a late reply may
// still be on its way, the fault is gone and the next read is healthy again.
inline void expectRow(Build build, const FaultRow& row) {
  const FamilyTag& tag = tagOf(row.family);
  FaultBench bench(build, row.checksum, row.timeoutMs);
  const GroupResult result = bench.readUnder(row.family, row.fault);
  ASSERT_EQ(result.values.size(), 1u);
  if (row.expected.delivered) {
    ASSERT_TRUE(result.ok()) << tag.header << ": " << statusCode(result.status()) << " "
                             << statusText(result.status());
    EXPECT_EQ(result.values[0], row.expected.value.value_or(bench.healthyValue(row.family)))
        << tag.header;
  } else {
    EXPECT_FALSE(result.ok()) << tag.header;
    EXPECT_EQ(result.status(), row.expected.status)
        << tag.header << ": " << statusCode(result.status()) << " " << statusText(result.status());
    EXPECT_FALSE(result.values[0].present()) << tag.header << ": a failed read delivered a value";
  }
  if (row.fault.kind == sim::Fault::Kind::Late) return;

  const GroupResult again = bench.readUnder(row.family, healthy());
  ASSERT_TRUE(again.ok()) << tag.header << " after the fault: " << statusCode(again.status());
  EXPECT_EQ(again.values[0], bench.healthyValue(row.family)) << tag.header << " after the fault";
}

}  // namespace varn::host::faults
