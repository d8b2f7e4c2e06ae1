// The host's loader and session driving each driver build through its nine
// exports, against the simulated plant served on a real pty.
#include <gtest/gtest.h>
#include <host_driver.h>
#include <qor_errors.h>
#include <udrv_status.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varn/host/driver.h"
#include "varn/host/session.h"
#include "varn/host/simulation.h"
#include "varn/sim/controller/controller.h"
#include "varn/sim/controller/controller_registry.h"
#include "varn/sim/line/analog_output_module.h"
#include "varn/sim/line/counter_module.h"
#include "varn/sim/line/digital_io_module.h"
#include "varn/sim/line/gateway_module.h"

namespace varn::host {
namespace {

// One module of each kind, values easy to tell apart.
constexpr const char* kPlant = R"(
[remote]
[[remote.module]]
address = 0x01
kind = "dio"
inputs = 8
outputs = 8
di = 0xA5
do = 0x03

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
address = 0x05
kind = "dio"
inputs = 16
outputs = 0
di_counts = [7, 12]

[[remote.module]]
address = 0x06
kind = "th"
celsius = 23.5
humidity = 45.0

[[remote.module]]
address = 0x07
kind = "gateway"
registers = [0x00, 0x11, 0x22, 0x33, 0x44, 0x3F]

[[remote.module]]
address = 0x09
kind = "th"
celsius = -9.75
humidity = 60.5
value_format = "plain"
)";

// Three digital modules on a line whose faults the tests set.
constexpr const char* kThreeModules = R"(
[remote]
checksum = CHECKSUM
[[remote.module]]
address = 0x01
kind = "dio"
di = 0x01
[[remote.module]]
address = 0x02
kind = "dio"
di = 0x02
[[remote.module]]
address = 0x03
kind = "dio"
di = 0x03
)";

std::string driverLibrary(Build build) {
  return build == Build::Ce ? VARN_DRIVER_CE : VARN_DRIVER_X86;
}

std::string writePlant(const std::string& text) {
  const std::string path =
      ::testing::TempDir() + "host_exports_plant_" + std::to_string(::getpid()) + ".toml";
  std::ofstream(path) << text;
  return path;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class HostExports : public ::testing::TestWithParam<Build> {
 protected:
  // Serves the plant, maps the settings' port to its pty, loads and opens the driver.
  void start(const std::string& plantText, Settings settings = {}) {
    settings_ = std::move(settings);
    simulation_ = std::make_unique<Simulation>(writePlant(plantText));
    ASSERT_FALSE(simulation_->mapRemotePort(GetParam(), settings_).empty());
    driver_ = loadDriver(driverLibrary(GetParam()), GetParam());
    const OpenResult opened = driver_->open(settings_);
    ASSERT_TRUE(opened.ok()) << statusCode(opened.status) << " " << statusText(opened.status);
    EXPECT_FALSE(opened.version.empty());
  }

  void TearDown() override {
    if (driver_) driver_->close();
  }

  GroupResult read(const std::string& header, const std::vector<std::string>& addresses,
                   const std::string& station = "") {
    return driver_->readGroup(station, header, addresses);
  }

  sim::ModuleLine& line() { return simulation_->plant().remote; }

  // Commands the line received for a module (by their first three characters).
  size_t commandsTo(const std::string& leadAndAddress) {
    size_t count = 0;
    for (const auto& command : line().history()) count += command.rfind(leadAndAddress, 0) == 0;
    return count;
  }
  size_t commandsToModule(const std::string& address) {
    size_t count = 0;
    for (const char lead : std::string("$#@~%")) count += commandsTo(lead + address);
    return count;
  }

  Settings settings_;
  std::unique_ptr<Simulation> simulation_;
  std::unique_ptr<Driver> driver_;
};

Value real(float value) {
  return Value::ofReal(static_cast<double>(value));
}
Value integer(int32_t value) {
  return Value::ofInteger(value);
}

struct ReadCase {
  const char* header;
  std::vector<std::string> addresses;
  std::vector<std::optional<Value>> expected;  // nullopt: not looked at
};

// Each family once; the groups run in this order, so the read-back headers
// see the stores the groups before them left.
TEST_P(HostExports, EveryFamilyReadsItsModule) {
  start(kPlant);
  const std::vector<ReadCase> cases{
      {"DI", {"01:-1:8:0:0", "", "", ""}, {integer(1), integer(0), integer(1), integer(0)}},
      {"DI", {"01:-1:8:8:4", "", "", ""}, {integer(0), integer(1), integer(0), integer(1)}},
      {"DI", {"01:-1:8:0:6", "", "05:-1:16:0:0"}, {integer(0), integer(1), integer(0)}},
      {"DO", {"01:-1:0:8:0", "01:-1:0:8:2", "01:-1:8:8:1"}, {integer(1), integer(0), integer(1)}},
      {"AI", {"02:-1:4:0:1", "", ""}, {real(2.5f), real(-3.75f), real(0.5f)}},
      {"AO", {"03:-1:0:4:2", "03:-1:0:4:3"}, {real(5.0f), real(10.0f)}},
      {"Counter", {"04:-1:0:0:0", "04:-1:0:0:1"}, {integer(42), integer(100000)}},
      {"DICounter", {"05:-1:16:0:1"}, {integer(12)}},
      {"BRG",
       {"07:0:5:0:0", "07:0:0:0:0", "07:0:1:0:0"},
       {integer(0x3F), integer(0), integer(0x11)}},
  };
  for (const auto& c : cases) {
    const GroupResult result = read(c.header, c.addresses);
    ASSERT_TRUE(result.ok()) << c.header << " " << c.addresses[0] << ": "
                             << statusCode(result.status());
    ASSERT_EQ(result.values.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      if (c.expected[i]) {
        EXPECT_EQ(result.values[i], *c.expected[i]) << c.header << " tag " << i;
      }
    }
  }
  // Every read group is one command per module per run, and nothing else.
  EXPECT_EQ(line().lineCount(), 16u);
}

TEST_P(HostExports, StoreReadBackIsCeOnly) {
  start(kPlant);
  ASSERT_TRUE(read("Counter", {"04:-1:0:0:1", "04:-1:0:0:0"}).ok());
  ASSERT_TRUE(read("AO", {"03:-1:0:4:3"}).ok());
  const uint64_t commandsBefore = line().lineCount();
  const GroupResult integers = read("SMINT", {"0", "0"});
  const GroupResult reals = read("SMFLOAT", {"0"});
  EXPECT_EQ(line().lineCount(), commandsBefore) << "read-back does no I/O";
  if (GetParam() == Build::Ce) {
    ASSERT_TRUE(integers.ok());
    EXPECT_EQ(integers.values, (std::vector<Value>{integer(100000), integer(42)}));
    ASSERT_TRUE(reals.ok());
    EXPECT_EQ(reals.values, (std::vector<Value>{real(10.0f)}));
  } else {
    // The x86 build has no delivery rule for them.
    EXPECT_TRUE(integers.start.ok());
    ASSERT_TRUE(integers.finish.has_value());
    EXPECT_FALSE(integers.finish->ok());
    EXPECT_EQ(integers.status(), 33);
    EXPECT_EQ(statusText(integers.status()), UDrvStatusText(UDRV_STATUS_NO_DELIVERY_RULE));
    EXPECT_EQ(reals.status(), 33);
  }
}

TEST_P(HostExports, OnBoardFamiliesAreNotServedWithoutSlots) {
  // "TH" and "SendCmd" live on the on-board branch: a controller without
  // slots sends nothing for them. The start succeeds; the finishing call
  // writes no record and says that the tags got no value.
  start(kPlant);
  for (const auto& [header, addresses] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"TH", {"06:0", "06:1", "06:2"}}, {"SendCmd", {"$01DI"}}}) {
    const GroupResult result = read(header, addresses);
    EXPECT_TRUE(result.start.ok()) << header << ": " << statusCode(result.start.status);
    EXPECT_EQ(result.status(), UDRV_STATUS_VALUES_UNSERVED) << header;
    for (const auto& value : result.values) EXPECT_FALSE(value.present()) << header;
  }
  EXPECT_EQ(commandsToModule("06"), 0u);
  EXPECT_EQ(line().lineCount(), 0u);
}

TEST_P(HostExports, OnBoardFamiliesUseTheRemoteLineOnAControllerWithSlots) {
  // Two empty slots are enough to send "TH" and "SendCmd" tags (field 2 not
  // negative) down the on-board branch, which exchanges on the remote line.
  sim::ScopedController controller(std::make_shared<sim::Controller>(
      GetParam() == Build::Ce ? sim::ControllerLine::Ce : sim::ControllerLine::X86, 2));
  start(kPlant);
  const GroupResult th = read("TH", {"06:0", "06:1", "06:2"});
  ASSERT_TRUE(th.ok()) << statusCode(th.status());
  EXPECT_EQ(th.values, (std::vector<Value>{real(23.5f), real(74.3f), real(45.0f)}));
  // A module that writes two decimals and no plus sign (">C-9.75", ">F14.45").
  const GroupResult plain = read("TH", {"09:0", "09:1", "09:2"});
  ASSERT_TRUE(plain.ok()) << statusCode(plain.status());
  EXPECT_EQ(plain.values, (std::vector<Value>{real(-9.75f), real(14.45f), real(60.5f)}));
  // A measurement the module does not have: no command, no value, and the
  // group goes on.
  const GroupResult unknown = read("TH", {"06:3", "09:2"});
  EXPECT_TRUE(unknown.start.ok()) << statusCode(unknown.start.status);
  EXPECT_EQ(unknown.status(), UDRV_STATUS_VALUES_UNSERVED);
  ASSERT_EQ(unknown.values.size(), 2u);
  EXPECT_FALSE(unknown.values[0].present());
  EXPECT_EQ(unknown.values[1], real(60.5f));
  const GroupResult raw = read("SendCmd", {"$01DI", "$04CL01"});
  ASSERT_TRUE(raw.ok()) << statusCode(raw.status());
  // The reply line as the module sent it, through the build's host text.
  EXPECT_EQ(raw.values, (std::vector<Value>{Value::ofText("!01000000A5"), Value::ofText("!04")}));
  EXPECT_EQ(line().module<sim::CounterModule>(0x04).count(1), 0u);
}

TEST_P(HostExports, WritesReachTheModules) {
  start(kPlant);
  const auto& dio = line().module<sim::DigitalIoModule>(0x01);
  const auto& ao = line().module<sim::AnalogOutputModule>(0x03);
  const auto& counter = line().module<sim::CounterModule>(0x04);
  const auto& dicounter = line().module<sim::DigitalIoModule>(0x05);
  const auto& gateway = line().module<sim::GatewayModule>(0x07);

  const auto write = [&](const char* header, const char* address, const Value& value) {
    const CallResult result = driver_->writeItem("", header, address, value);
    EXPECT_TRUE(result.ok()) << header << " " << address << ": " << statusCode(result.status);
  };
  write("DO", "01:-1:0:8:5", integer(7));  // any non-zero value switches on
  EXPECT_TRUE(dio.output(5));
  EXPECT_EQ(read("DO", {"01:-1:0:8:5"}).values[0], integer(1));
  write("DO", "01:-1:0:8:0", integer(0));
  EXPECT_FALSE(dio.output(0));

  write("AO", "03:-1:0:4:1", Value::ofReal(7.25));
  EXPECT_EQ(ao.value(1), 7.25f);
  EXPECT_EQ(read("AO", {"03:-1:0:4:1"}).values[0], real(7.25f));

  write("Counter", "04:-1:0:0:1", integer(0));
  EXPECT_EQ(counter.count(1), 0u);
  EXPECT_EQ(counter.count(0), 42u);
  write("DICounter", "05:-1:16:0:0", integer(0));
  EXPECT_EQ(dicounter.diCount(0), 0u);
  EXPECT_EQ(dicounter.diCount(1), 12u);

  // Kind 0, index 5, flag 1: the gateway stores field 5 (0x30) in register 5.
  write("BRG", "07:0:5:1:48", integer(9));
  EXPECT_EQ(gateway.reg(5), 0x30);
  EXPECT_EQ(read("BRG", {"07:0:5:0:0"}).values[0], integer(0x30));

  const uint64_t commandsBefore = line().lineCount();
  write("DI", "01:-1:8:0:0", integer(1));  // inputs take no writes: nothing is sent
  EXPECT_EQ(line().lineCount(), commandsBefore);
}

TEST_P(HostExports, SilentModuleTimesOutAndEndsTheGroup) {
  Settings settings;
  settings.timeoutMs = 60;
  start(replaced(kThreeModules, "CHECKSUM", "false"), settings);
  line().setFault(0x02, {sim::Fault::Kind::NoAnswer});

  const GroupResult result = read("DI", {"01:-1:8:0:0", "02:-1:8:0:0", "03:-1:8:0:0"});
  EXPECT_FALSE(result.start.ok());
  EXPECT_EQ(result.status(), QOR_ERR_TIMEOUT);
  EXPECT_FALSE(result.finish.has_value()) << "no finishing call after a failed start";
  for (const auto& value : result.values) EXPECT_FALSE(value.present());
  EXPECT_EQ(commandsToModule("01"), 1u);
  EXPECT_EQ(commandsToModule("02"), 1u);
  EXPECT_EQ(commandsToModule("03"), 0u) << "tags after the failing one are not served";

  const CallResult write = driver_->writeItem("", "DO", "02:-1:0:8:0", integer(1));
  EXPECT_FALSE(write.ok());
  EXPECT_EQ(write.status, QOR_ERR_TIMEOUT);

  // The module answers again: the next poll succeeds.
  line().clearFaults();
  const GroupResult again = read("DI", {"01:-1:8:0:0", "02:-1:8:0:1", "03:-1:8:0:0"});
  ASSERT_TRUE(again.ok()) << statusCode(again.status());
  EXPECT_EQ(again.values, (std::vector<Value>{integer(1), integer(1), integer(1)}));
}

TEST_P(HostExports, GroupReadRecoversWhenTheLineComesBackWithoutAReopen) {
  // The remote line's name leads to a link that points at the simulator's pty.
  Settings settings;
  settings.timeoutMs = 20000;  // a lost line must not wait this out
  simulation_ =
      std::make_unique<Simulation>(writePlant(replaced(kThreeModules, "CHECKSUM", "false")));
  const std::string name = simulation_->mapRemotePort(GetParam(), settings);
  ASSERT_FALSE(name.empty());
  const std::filesystem::path link =
      ::testing::TempDir() + "host_exports_line_" + std::to_string(::getpid());
  const auto pointLink = [&](const std::string& target) {
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
  };
  pointLink(simulation_->ptyPath());
  setenv(("VARN_PORT_" + name).c_str(), link.c_str(), 1);  // the simulation puts it back
  driver_ = loadDriver(driverLibrary(GetParam()), GetParam());
  ASSERT_TRUE(driver_->open(settings).ok());
  const std::vector<std::string> tags{"01:-1:8:0:0", "02:-1:8:0:1", "03:-1:8:0:0"};
  ASSERT_TRUE(read("DI", tags).ok());

  // The simulator goes away with its pty.
  simulation_->server().stop();
  std::filesystem::remove(link);
  const GroupResult lost = read("DI", tags);
  EXPECT_FALSE(lost.ok());
  EXPECT_EQ(lost.status(), QOR_ERR_DEVICE_LOST) << statusCode(lost.status());

  // It comes back on a new pty behind the same name: the next poll works
  // through the handle the driver opened at the start.
  pointLink(simulation_->server().startPty());
  const GroupResult back = read("DI", tags);
  ASSERT_TRUE(back.ok()) << statusCode(back.status());
  EXPECT_EQ(back.values, (std::vector<Value>{integer(1), integer(1), integer(1)}));
  std::filesystem::remove(link);
}

TEST_P(HostExports, BadReplyChecksumFailsTheGroup) {
  Settings settings;
  settings.checksum = true;
  settings.timeoutMs = 100;
  start(replaced(kThreeModules, "CHECKSUM", "true"), settings);

  // With the checksum on both ends the exchange works...
  const GroupResult good = read("DI", {"01:-1:8:0:0", "02:-1:8:0:1"});
  ASSERT_TRUE(good.ok()) << statusCode(good.status());
  EXPECT_EQ(good.values, (std::vector<Value>{integer(1), integer(1)}));
  ASSERT_FALSE(line().history().empty());
  EXPECT_EQ(line().history().front(), "$01DI" + std::string("12")) << "command carries its sum";

  // ...and a reply whose checksum does not match fails with its own code.
  line().setFault(0x02, {sim::Fault::Kind::WrongChecksum});
  const GroupResult bad = read("DI", {"01:-1:8:0:0", "02:-1:8:0:0", "03:-1:8:0:0"});
  EXPECT_EQ(bad.status(), QOR_ERR_CHECKSUM);
  EXPECT_EQ(commandsToModule("03"), 0u);
}

TEST_P(HostExports, OpenFailsForAPortWithoutDevice) {
  Settings settings;
  settings.portIndex = 5;  // COM6, mapped to a device that does not exist
  setenv("VARN_PORT_COM6", "/nonexistent/tty", 1);
  driver_ = loadDriver(driverLibrary(GetParam()), GetParam());
  const OpenResult opened = driver_->open(settings);
  unsetenv("VARN_PORT_COM6");
  EXPECT_FALSE(opened.ok());
  EXPECT_EQ(opened.status, QOR_ERR_DEVICE) << statusCode(opened.status);
  driver_.reset();
}

TEST_P(HostExports, GetTypeClassifiesHeaders) {
  driver_ = loadDriver(driverLibrary(GetParam()), GetParam());
  struct TypeCase {
    const char* header;
    int32_t type;
  };
  for (const TypeCase& c : std::vector<TypeCase>{{"DI", UDRV_TYPE_INTEGER},
                                                 {"AI", UDRV_TYPE_INTEGER},
                                                 {"AO:4", UDRV_TYPE_REAL},
                                                 {"Counter", UDRV_TYPE_INTEGER},
                                                 {"SendCmd", UDRV_TYPE_TEXT},
                                                 {"BRG", UDRV_TYPE_INTEGER}}) {
    EXPECT_EQ(driver_->getType(c.header), c.type) << c.header;
  }
  // Only the x86 build rewrites an unknown header.
  EXPECT_EQ(driver_->validHeader("XY:5"), GetParam() == Build::X86 ? "AI" : "XY:5");
  EXPECT_EQ(driver_->validHeader("TH:1"), "TH:1");
  driver_.reset();
}

std::string nameOfBuild(const ::testing::TestParamInfo<Build>& test) {
  return std::string(buildName(test.param));
}
INSTANTIATE_TEST_SUITE_P(Builds, HostExports, ::testing::Values(Build::Ce, Build::X86),
                         nameOfBuild);

// The CE build opens "<PREFIX><n>" when the settings name a prefix.
TEST(HostExportsCe, PortPrefixNamesTheRemoteLine) {
  Settings settings;
  settings.portPrefix = "tty";
  settings.portIndex = 6;
  Simulation simulation(writePlant(replaced(kThreeModules, "CHECKSUM", "false")));
  ASSERT_EQ(simulation.mapRemotePort(Build::Ce, settings), "TTY7");
  const auto driver = loadDriver(VARN_DRIVER_CE, Build::Ce);
  const OpenResult opened = driver->open(settings);
  ASSERT_TRUE(opened.ok()) << statusCode(opened.status);
  const GroupResult result = driver->readGroup("", "DI", {"03:-1:8:0:0", ""});
  ASSERT_TRUE(result.ok()) << statusCode(result.status());
  EXPECT_EQ(result.values, (std::vector<Value>{integer(1), integer(1)}));
  driver->close();
}

TEST(HostLoader, LibraryWithoutTheExportsIsRefused) {
  try {
    loadDriver(VARN_NOT_A_DRIVER, Build::X86);
    ADD_FAILURE() << "loaded";
  } catch (const DriverLoadError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("missing export"), std::string::npos) << message;
    EXPECT_NE(message.find("UDrvOpen"), std::string::npos) << message;
    EXPECT_NE(message.find("UDrvWriteItemFinish"), std::string::npos) << message;
  }
}

TEST(HostLoader, MissingLibraryIsRefused) {
  EXPECT_THROW(loadDriver("/nonexistent/libvarn_ce.so", Build::Ce), DriverLoadError);
}

}  // namespace
}  // namespace varn::host
