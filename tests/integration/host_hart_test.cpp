// The HART tags of each driver build through the host: the driver's request
// goes through the build's HART I/O library to the simulated HART module on a
// real pty (or in a controller slot) and on to the field device on the
// channel; the device's reply comes back as text or reals.
#include <gtest/gtest.h>
#include <udrv_status.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "varn/host/driver.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/hart/hart_module.h"

namespace varn::host {
namespace {

// HART module 08 with three field devices: polling address 0 on channel 0,
// a device that holds its reply back for three polls on channel 1, and one
// with a device status on channel 2 (long address A6 06 0A 1B 2C: the
// defaults).
constexpr const char* kPlant = R"(
[remote]
[[remote.module]]
address = 0x08
kind = "hart"
devices = [
  { channel = 0, polling_address = 0, variables = [21.5, 3.25, -7.0, 42.0], loop_current = 8.5, percent_of_range = 28.125 },
  { channel = 1, polling_address = 1, delay_polls = 3, variables = [1.75, 0, 0, 0] },
  { channel = 2, device_status = 0x40 },
]
)";

std::string driverLibrary(Build build) {
  return build == Build::Ce ? VARN_DRIVER_CE : VARN_DRIVER_X86;
}

std::string writePlant(const std::string& text) {
  const std::string path =
      ::testing::TempDir() + "host_hart_plant_" + std::to_string(::getpid()) + ".toml";
  std::ofstream(path) << text;
  return path;
}

Value real(float value) {
  return Value::ofReal(static_cast<double>(value));
}

// Every exchange here is answered, and returns as soon as its reply is in:
// the time-out only bounds a reply that does not come, so it is long enough
// that a loaded machine's slow answer is never read as no answer.
constexpr int32_t kReplyTimeoutMs = 10000;

class HostHart : public ::testing::TestWithParam<Build> {
 protected:
  void start() {
    settings_.timeoutMs = kReplyTimeoutMs;
    simulation_ = std::make_unique<Simulation>(writePlant(kPlant));
    ASSERT_FALSE(simulation_->mapRemotePort(GetParam(), settings_).empty());
    driver_ = loadDriver(driverLibrary(GetParam()), GetParam());
    const OpenResult opened = driver_->open(settings_);
    ASSERT_TRUE(opened.ok()) << statusCode(opened.status) << " " << statusText(opened.status);
  }

  void TearDown() override {
    if (driver_) driver_->close();
  }

  GroupResult read(const std::string& header, const std::vector<std::string>& addresses) {
    return driver_->readGroup("", header, addresses);
  }

  sim::ModuleLine& line() { return simulation_->plant().remote; }
  sim::HartModule& module() { return line().module<sim::HartModule>(0x08); }

  size_t commandsStartingWith(const std::string& prefix) {
    size_t count = 0;
    for (const auto& command : line().history()) count += command.rfind(prefix, 0) == 0;
    return count;
  }

  Settings settings_;
  std::unique_ptr<Simulation> simulation_;
  std::unique_ptr<Driver> driver_;
};

TEST_P(HostHart, TextShowsTheFieldDevicesReply) {
  start();
  const GroupResult result =
      read("HTCmdStr", {"08:-1:0:0:0:05_02_80_01_00", "08:-1:0:0:2:05_82_A6060A1B2C_01_00"});
  ASSERT_TRUE(result.ok()) << statusCode(result.status()) << " " << statusText(result.status());
  EXPECT_EQ(result.values,
            (std::vector<Value>{// Command 1, short address 0: unit 20, primary variable 21.5.
                                Value::ofText("05_06_80_01_07_0000_2041AC0000"),
                                // Command 1, long address: device status 40, primary variable 25.
                                Value::ofText("05_86_A6060A1B2C_01_07_0040_2041C80000")}));

  // The request as the module assembled it from the library's two commands.
  const auto request = module().lastRequest(0);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->preambles, 5);
  EXPECT_EQ(request->delimiter, 0x02);
  EXPECT_EQ(request->address[0], 0x80);
  EXPECT_EQ(request->command, 1);
  EXPECT_TRUE(request->data.empty());
}

TEST_P(HostHart, DataGivesTheVariablesOfCommands1To3) {
  start();
  const GroupResult result = read("HTCmdData", {
                                                   "08:-1:0:0:0:05_02_80_03_00:1",
                                                   "",
                                                   "",
                                                   "08:-1:0:0:0:05_02_80_02_00:0",
                                                   "",
                                                   "08:-1:0:0:0:05_02_80_01_00",
                                               });
  ASSERT_TRUE(result.ok()) << statusCode(result.status()) << " " << statusText(result.status());
  EXPECT_EQ(result.values, (std::vector<Value>{real(21.5f), real(3.25f), real(-7.0f), real(8.5f),
                                               real(28.125f), real(21.5f)}));
  EXPECT_EQ(commandsStartingWith("$08HT0"), 3u) << "one request per run";
}

TEST_P(HostHart, DeferredReplyIsPolledFor) {
  start();
  const GroupResult result = read("HTCmdData", {"08:-1:0:0:1:05_02_81_01_00"});
  ASSERT_TRUE(result.ok()) << statusCode(result.status()) << " " << statusText(result.status());
  EXPECT_EQ(result.values, (std::vector<Value>{real(1.75f)}));
  EXPECT_EQ(module().replyPolls(1), 4) << "three answered not ready, the fourth with the reply";
}

TEST_P(HostHart, NoFieldDeviceAnswerFailsTheRead) {
  start();
  // Polling address 5 on channel 0, and channel 3 without a device.
  for (const char* address : {"08:-1:0:0:0:05_02_85_01_00", "08:-1:0:0:3:05_02_80_01_00"}) {
    const GroupResult result = read("HTCmdStr", {address, "08:-1:0:0:0:05_02_80_01_00"});
    EXPECT_FALSE(result.start.ok()) << address;
    EXPECT_EQ(result.status(), UDRV_STATUS_HART_NO_REPLY) << address;
    EXPECT_EQ(statusText(result.status()), UDrvStatusText(UDRV_STATUS_HART_NO_REPLY));
  }
  EXPECT_EQ(commandsStartingWith("$08HT"), 2u) << "the tags after a failing one are not served";
}

TEST_P(HostHart, WritesSendNothing) {
  start();
  for (const char* header : {"HTCmdStr", "HTCmdData"}) {
    const CallResult written =
        driver_->writeItem("", header, "08:-1:0:0:0:05_02_80_01_00", Value::ofReal(1.0));
    EXPECT_TRUE(written.ok()) << header << ": " << statusCode(written.status);
  }
  EXPECT_EQ(line().lineCount(), 0u);
}

// A HART module in a controller slot: the slot-bus port, module code 256 +
// slot, and the slot form of the commands.
TEST_P(HostHart, SlotModuleIsReachedOverTheSlotBus) {
  const auto controller = std::make_shared<sim::Controller>(
      GetParam() == Build::Ce ? sim::ControllerLine::Ce : sim::ControllerLine::X86);
  const int slot = controller->firstSlot() + 2;
  sim::HartModule& inSlot =
      controller->addPoint<sim::HartModule>(slot, sim::SlotBus::Serial, "K780H");
  sim::HartFieldDevice device;
  device.variables[0] = 63.5f;
  inSlot.attachDevice(4, device);
  sim::ScopedController scoped(controller);
  // The backplane port is the controller's own slot bus, not a mapped device.
  const std::string backplane = "VARN_PORT_" + std::string(controller->traits().backplanePort);
  unsetenv(backplane.c_str());
  start();

  const std::string address = "00:" + std::to_string(slot) + ":0:0:4:05_02_80_01_00";
  const GroupResult result = read("HTCmdData", {address});
  ASSERT_TRUE(result.ok()) << statusCode(result.status()) << " " << statusText(result.status());
  EXPECT_EQ(result.values, (std::vector<Value>{real(63.5f)}));
  EXPECT_EQ(controller->selectedSlot(), slot);
  EXPECT_TRUE(inSlot.lastRequest(4).has_value());
  EXPECT_EQ(line().lineCount(), 0u) << "nothing on the remote line";
  driver_->close();
  driver_.reset();
}

std::string nameOfBuild(const ::testing::TestParamInfo<Build>& test) {
  return std::string(buildName(test.param));
}
INSTANTIATE_TEST_SUITE_P(Builds, HostHart, ::testing::Values(Build::Ce, Build::X86), nameOfBuild);

}  // namespace
}  // namespace varn::host
